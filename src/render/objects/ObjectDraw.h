#pragma once

// The draws of the object records, each in the current GL transform; the scene draw, the
// implicit-object pass and the 2D layer dispatch to them.

class Camera;
struct Hardware;
struct Bone;
struct Box;
struct ChainRoot;
struct Circle;
struct Curve;
struct Effector;
struct Hair;
struct Line;
struct Line2d;
struct Null;
struct Particle;
struct Point;
struct PolyMesh;
struct Sphere;

// A wire octahedron along x over the bone's length, when visible.
void drawBone(const Bone& bone);
void drawBox(const Box& box);
// The axis cross at the root and a cross at each bone's joint, when visible.
void drawChainRoot(const ChainRoot& root);
void drawCircle(const Circle& circle);
// The curve in its own transform; drawCurveNode draws it in the current transform (a
// scene-graph callback) with an axis cross.
void drawCurve(const Curve& curve);
void drawCurveNode(const Curve& curve);
// The axis cross in the effector's colour, when visible.
void drawEffector(const Effector& effector);
// One call of the scene draw: advances the hair by the frame's time factor, then draws it.
void drawHair(Hair& hair);
// The draw half: every strand bent by the wind.
void renderHair(const Hair& hair);
void drawLine(const Line& line);
void drawLine2d(const Line2d& line);
// The axis cross in the null's own transform, when visible.
void drawNull(const Null& null);
// The axis cross in the current transform (a scene-graph callback), when visible.
void drawNullNode(const Null& null);
void drawPoint(const Point& point);
void drawSphere(const Sphere& sphere);
// A sphere record of the disk list.
void drawDisk(const Sphere& disk);
// Debug draws: the vertex frames in object space, and the world box.
void drawPolyMeshNormals(const PolyMesh& mesh);
void drawPolyMeshBounds(const PolyMesh& mesh);
// One call of the scene draw: resizes the pool or advances the particles by the frame's time
// factor, then draws.
void drawParticle(const Hardware& hardware, Particle& emitter, const Camera* camera);
// The draw half: the current particles as lines, sprites or points; sprites turn to face the
// camera (none: unturned). Lines stream through a buffer object when `hardware` has them.
void renderParticle(const Hardware& hardware, Particle& emitter, const Camera* camera);
// Deletes the emitter's streak buffer and sprite texture; the record keeps none afterwards.
// Called before the record is freed (a deleted emitter, a Level's release).
void releaseParticleGl(Particle& emitter);
