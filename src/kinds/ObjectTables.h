#pragma once

// The obj[<name>] tables of every object kind, one per record, taking the place of an
// earlier one of that name in the Level's obj table; and the mat[<name>] tables of materials.

class Level;
struct Material;
struct PolyMesh;
struct Bone;
struct Box;
struct ChainRoot;
struct Circle;
struct Curve;
struct Hair;
struct Instance;
struct Light;
struct Line;
struct Line2d;
struct Null;
struct Panel;
struct Particle;
struct Particle2d;
struct Point;
struct Sphere;
struct TextPanel;
struct Thumbnails;
struct VideoPanel;

void registerObjectTable(Level& level, PolyMesh& mesh);
// mat[<name>] under the Level's mat table; none for an empty name. Once a material: one
// that has a table (Material::hasScriptTable, set before the build) gets no other.
void registerObjectTable(Level& level, Material& material);
// The tables of the Level's materials that are due for one (Material::scriptTableDue): a
// level file's material once it has a user. Run by the calls that give a material a user (a
// polymesh's material method, level.add and level.copy of a polymesh, a level load) before
// they return, and after Level::update. Each material gets one table at most, and one that
// has no user left gets none.
void bindDueMaterialTables(Level& level);
void registerObjectTable(Level& level, Null& null);
void registerObjectTable(Level& level, ChainRoot& root);
void registerObjectTable(Level& level, Bone& bone);
void registerObjectTable(Level& level, Sphere& sphere);
void registerObjectTable(Level& level, Instance& instance);
void registerObjectTable(Level& level, Curve& curve);
void registerObjectTable(Level& level, Hair& hair);
void registerObjectTable(Level& level, Line& line);
void registerObjectTable(Level& level, Line2d& line);
void registerObjectTable(Level& level, Box& box);
void registerObjectTable(Level& level, Circle& circle);
void registerObjectTable(Level& level, Point& point);
void registerObjectTable(Level& level, Light& light);
void registerObjectTable(Level& level, Particle& particle);
void registerObjectTable(Level& level, Panel& panel);
void registerObjectTable(Level& level, VideoPanel& panel);
void registerObjectTable(Level& level, Thumbnails& thumbnails);
void registerObjectTable(Level& level, TextPanel& panel);
void registerObjectTable(Level& level, Particle2d& particles);
// A sphere record of the disk list: the sphere's table.
void registerDiskTable(Level& level, Sphere& disk);

// Removes the record's table from the Level's obj table (see Level::removeObjectTable).
void unregisterObjectTable(Level& level, PolyMesh& mesh);
void unregisterObjectTable(Level& level, Panel& panel);
void unregisterObjectTable(Level& level, Instance& instance);
