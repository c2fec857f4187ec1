#pragma once

class Level;

// Links by name after a load, over every object of the Level. Names are looked up without
// inserting: an entry for a missing name would hold no object and yet take that name from
// every later object.

// The chains' bones and chain roots, with the bones' chain rotations.
void linkChains(Level& level);
// The transform sources of polymeshes, chain roots and nulls (all three of the next).
void resolveReferences(Level& level);
void resolveMeshReferences(Level& level);
void resolveChainRootReferences(Level& level);
void resolveNullReferences(Level& level);
// The envelopes' targets and the vertices' weights.
void linkEnvelopes(Level& level);
