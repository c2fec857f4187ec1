#pragma once

// The gl script table.
void registerGlTable();
