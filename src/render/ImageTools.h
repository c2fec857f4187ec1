#pragma once

// The imageTools script table; true.
bool registerImageToolsTable();
