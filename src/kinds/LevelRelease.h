#pragma once

class Level;

// The end of a Level above the scene, called before it is deleted (level deletes, the tests'
// and the benchmarks' own Levels): removes its script tables, frees its GL lists, textures
// and the 3D particles' buffers and sprites, the pixels still waiting for an upload, and the
// records of the kinds above the scene (panels, 2D particles, thumbnails, text and video
// panels). The Level's destructor frees the records of the scene's own kinds after.
void releaseLevel(Level& level);
