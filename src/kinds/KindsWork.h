#pragma once

// Fills the kinds' entries of levelWork() (add, deleteObject, release). Called at start-up
// before any Level is made.
void installKindsWork();
