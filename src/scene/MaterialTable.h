#pragma once

// The material script table; true.
bool registerMaterialTable();
