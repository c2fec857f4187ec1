#pragma once

// The gl script table; true.
bool registerGlTable();
