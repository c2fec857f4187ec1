// Irrlicht's side of the peers benchmark (bench/peers.cpp starts it in its scratch folder,
// with the run's settings in peers.cfg, one "key value" a line). Mode "cubes": `count` lit,
// textured, turning cubes, 1,000 to a layer of 40 x 25, framed as the player's script
// frames them, and "cubeslights" the same under eight coloured point lights; "quads":
// `count` alpha-blended textured quads, one scene node each, the camera swinging so that
// their order changes; "bigmesh": grid8.obj (one static 1,000,000-triangle
// mesh in 8 groups) loaded by the OBJ loader, lit, the camera orbiting it as the player's
// script does, and "bigmeshstatic" the same with the mesh's buffers hinted static; "idle":
// one 48 x 48 sprite; "objload": no window, grid.obj loaded with the mesh loader and the
// seconds it took written as "PEERS loaded <seconds>". Marker lines on standard output
// ("PEERS warm", "PEERS done", "PEERS first", "PEERS shot") time the frames as
// bench/peers/player.lua describes; the frame after "done" (cubes, quads, bigmesh) or the
// fifth (idle) is saved as `shot`.
#include <GL/gl.h>
#include <irrlicht.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

using namespace irr;

namespace {

std::map<std::string, std::string> readSettings() {
    std::map<std::string, std::string> settings;
    std::ifstream file("peers.cfg");
    std::string line;
    while (std::getline(file, line)) {
        const auto space = line.find(' ');
        if (space != std::string::npos) settings[line.substr(0, space)] = line.substr(space + 1);
    }
    return settings;
}

int number(const std::map<std::string, std::string>& settings, const std::string& key, int fallback) {
    const auto found = settings.find(key);
    return found == settings.end() ? fallback : std::stoi(found->second);
}

void mark(const char* text) {
    std::printf("PEERS %s\n", text);
    std::fflush(stdout);
}

// The background both sides clear to: 0.25, 0.3, 0.35.
const video::SColor background(255, 64, 77, 89);

// The frame just drawn, read from the back buffer before the swap: under Xvfb the driver's
// own screenshot reads the front buffer and gets black.
bool saveBackBuffer(video::IVideoDriver* driver, const std::string& file) {
    const int width = 1024, height = 768;
    std::vector<unsigned char> rows(size_t(width) * height * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, rows.data());
    video::IImage* image = driver->createImage(video::ECF_R8G8B8, core::dimension2d<u32>(width, height));
    if (!image) return false;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const unsigned char* from = &rows[(size_t(height - 1 - y) * width + x) * 3];
            image->setPixel(u32(x), u32(y), video::SColor(255, from[0], from[1], from[2]));
        }
    const bool written = driver->writeImageToFile(image, file.c_str());
    image->drop();
    return written;
}

// The OBJ load of grid.obj through the scene manager, timed from the call to the mesh. The
// loader's buffer holds 16-bit indices, which the grid's 501,501 vertices overflow: the mesh
// is not drawable, but the file is read and the buffer built in full.
int loadObj() {
    IrrlichtDevice* device = createDevice(video::EDT_NULL, core::dimension2d<u32>(1024, 768));
    if (!device) {
        std::fprintf(stderr, "irrlicht peer: no device\n");
        return 1;
    }
    const auto start = std::chrono::steady_clock::now();
    scene::IAnimatedMesh* mesh = device->getSceneManager()->getMesh("grid.obj");
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!mesh || mesh->getMeshBufferCount() == 0) {
        std::fprintf(stderr, "irrlicht peer: grid.obj did not load\n");
        device->drop();
        return 1;
    }
    unsigned long vertices = 0, indices = 0;
    for (u32 b = 0; b < mesh->getMeshBufferCount(); ++b) {
        vertices += mesh->getMeshBuffer(b)->getVertexCount();
        indices += mesh->getMeshBuffer(b)->getIndexCount();
    }
    std::fprintf(stderr, "irrlicht peer: grid.obj: %u buffers, %lu vertices, %lu indices in %.3f s\n",
                 mesh->getMeshBufferCount(), vertices, indices, seconds);
    std::printf("PEERS loaded %.6f\n", seconds);
    std::fflush(stdout);
    device->drop();
    return 0;
}

// Mode "quads": `count` textured quads of side 2.5 at 50% alpha, one scene node each with a
// transparent material, placed as the player's script places them (its z turned over: this
// view looks down +z). The scene manager sorts them back to front every frame.
scene::ICameraSceneNode* addQuads(scene::ISceneManager* scene, video::ITexture* texture, int count) {
    auto* buffer = new scene::SMeshBuffer;
    const video::SColor halfAlpha(128, 255, 255, 255);
    const float h = 1.25f;
    buffer->Vertices.push_back(video::S3DVertex(-h, -h, 0, 0, 0, -1, halfAlpha, 0, 1));
    buffer->Vertices.push_back(video::S3DVertex(h, -h, 0, 0, 0, -1, halfAlpha, 1, 1));
    buffer->Vertices.push_back(video::S3DVertex(h, h, 0, 0, 0, -1, halfAlpha, 1, 0));
    buffer->Vertices.push_back(video::S3DVertex(-h, h, 0, 0, 0, -1, halfAlpha, 0, 0));
    for (const u16 i : {0, 2, 1, 0, 3, 2}) buffer->Indices.push_back(i);
    buffer->recalculateBoundingBox();
    auto* quad = new scene::SMesh;
    quad->addMeshBuffer(buffer);
    buffer->drop();
    quad->recalculateBoundingBox();
    for (int i = 0; i < count; ++i) {
        const int x = (i * 37 + i * i * 13) % 64, y = (i * 53 + i * i * 7) % 40, z = (i * 71 + i * i * 3) % 50;
        const core::vector3df at((x - 31.5f) * 0.9f, (y - 19.5f) * 0.9f, z * 0.8f);
        scene::IMeshSceneNode* node = scene->addMeshSceneNode(quad, nullptr, -1, at);
        node->setMaterialTexture(0, texture);
        node->setMaterialType(video::EMT_TRANSPARENT_VERTEX_ALPHA);
        node->setMaterialFlag(video::EMF_LIGHTING, false);
        node->setMaterialFlag(video::EMF_TRILINEAR_FILTER, true);
    }
    quad->drop();
    scene::ICameraSceneNode* camera = scene->addCameraSceneNode();
    camera->setFOV(core::PI / 2);
    camera->setNearValue(1);
    camera->setFarValue(1000);
    return camera;
}

// The quads' camera at frame `frame`: 50 units from the middle of the quads, swinging 30
// degrees to either side, as the player's script moves its camera.
void moveQuadCamera(scene::ICameraSceneNode* camera, int frame) {
    const core::vector3df middle(0, 0, 20);
    const float a = 30 * std::sin(float(frame * 3 % 360) * core::DEGTORAD) * core::DEGTORAD;
    camera->setPosition(middle + core::vector3df(50 * std::sin(a), 0, -50 * std::cos(a)));
    camera->setTarget(middle);
}

}  // namespace

int main() {
    const auto settings = readSettings();
    const std::string mode = settings.count("mode") ? settings.at("mode") : "";
    const int count = number(settings, "count", 1000);
    const int warmup = number(settings, "warmup", 10);
    const int frames = number(settings, "frames", 50);
    const std::string shot = settings.count("shot") ? settings.at("shot") : "irrlicht.bmp";
    const bool bigMesh = mode == "bigmesh" || mode == "bigmeshstatic";
    if (mode == "objload") return loadObj();
    const bool cubesMode = mode == "cubes" || mode == "cubeslights";
    const bool framed = cubesMode || mode == "quads" || bigMesh;
    if (!framed && mode != "idle") {
        std::fprintf(stderr, "irrlicht peer: unknown mode '%s' in peers.cfg\n", mode.c_str());
        return 2;
    }

    IrrlichtDevice* device =
        createDevice(video::EDT_OPENGL, core::dimension2d<u32>(1024, 768), 32, false, false, false /* vsync */, nullptr);
    if (!device) {
        std::fprintf(stderr, "irrlicht peer: no OpenGL device\n");
        return 1;
    }
    device->setWindowCaption(L"peers");
    video::IVideoDriver* driver = device->getVideoDriver();
    scene::ISceneManager* scene = device->getSceneManager();

    std::vector<scene::ISceneNode*> cubes;
    video::ITexture* sprite = nullptr;
    scene::ICameraSceneNode* orbiting = nullptr;
    scene::ICameraSceneNode* swinging = nullptr;
    core::vector3df gridCentre;
    if (bigMesh) {
        // grid8.obj through the OBJ loader, as a user loads a model: its 8 groups become 8
        // buffers of 16-bit indices, each within the 65,536 vertices such a buffer holds.
        scene::IAnimatedMesh* loaded = scene->getMesh("grid8.obj");
        if (!loaded || loaded->getMeshBufferCount() == 0) {
            std::fprintf(stderr, "irrlicht peer: grid8.obj did not load\n");
            return 1;
        }
        scene::IMesh* grid = loaded->getMesh(0);
        for (u32 b = 0; b < grid->getMeshBufferCount(); ++b)
            std::fprintf(stderr, "irrlicht peer: grid8.obj buffer %u: %u vertices, %u indices, %s indices\n", b,
                         grid->getMeshBuffer(b)->getVertexCount(), grid->getMeshBuffer(b)->getIndexCount(),
                         grid->getMeshBuffer(b)->getIndexType() == video::EIT_16BIT ? "16-bit" : "32-bit");
        if (mode == "bigmeshstatic") grid->setHardwareMappingHint(scene::EHM_STATIC);
        scene::IMeshSceneNode* node = scene->addMeshSceneNode(grid);
        node->setMaterialFlag(video::EMF_LIGHTING, true);
        // The triangles wind the other way in Irrlicht's view: none is culled, as none of the
        // player's is from its side.
        node->setMaterialFlag(video::EMF_BACK_FACE_CULLING, false);
        gridCentre = grid->getBoundingBox().getCenter();
        scene::ILightSceneNode* light = scene->addLightSceneNode(
            nullptr, gridCentre + core::vector3df(0, 60, 0), video::SColorf(1, 1, 1), 1000.0f);
        light->getLightData().Attenuation = core::vector3df(1, 0, 0);
        scene->setAmbientLight(video::SColorf(0.3f, 0.3f, 0.3f));
        orbiting = scene->addCameraSceneNode(nullptr, gridCentre + core::vector3df(0, -40, 70), gridCentre);
        orbiting->setFOV(core::PI / 2);
        orbiting->setNearValue(1);
        orbiting->setFarValue(1000);
    } else if (cubesMode) {
        video::ITexture* texture = driver->getTexture("texture.bmp");
        if (!texture) {
            std::fprintf(stderr, "irrlicht peer: texture.bmp did not load\n");
            return 1;
        }
        // Irrlicht's view looks down +z where the player's looks down -z: the layers go away
        // from the camera on both sides.
        for (int i = 0; i < count; ++i) {
            const int column = i % 40, row = (i / 40) % 25, layer = i / 1000;
            scene::IMeshSceneNode* cube = scene->addCubeSceneNode(
                1.0f, nullptr, -1, core::vector3df((column - 19.5f) * 1.5f, (row - 12.0f) * 1.5f, layer * 3.0f));
            cube->setMaterialTexture(0, texture);
            cube->setMaterialFlag(video::EMF_LIGHTING, true);
            // The player samples its textures trilinearly.
            cube->setMaterialFlag(video::EMF_TRILINEAR_FILTER, true);
            cubes.push_back(cube);
        }
        if (mode == "cubeslights") {
            // The player's eight lights, two rows of four before the cubes.
            const float colours[8][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0},
                                         {0, 1, 1}, {1, 0, 1}, {1, 0.5f, 0}, {0.5f, 0.5f, 1}};
            for (int k = 0; k < 8; ++k) {
                const core::vector3df at((k % 4 - 1.5f) * 20, (k / 4 - 0.5f) * 30, -40);
                const video::SColorf colour(colours[k][0] * 0.5f, colours[k][1] * 0.5f, colours[k][2] * 0.5f);
                scene::ILightSceneNode* light = scene->addLightSceneNode(nullptr, at, colour, 1000.0f);
                light->getLightData().Attenuation = core::vector3df(1, 0, 0);
            }
        } else {
            scene::ILightSceneNode* light =
                scene->addLightSceneNode(nullptr, core::vector3df(0, 30, -40), video::SColorf(1, 1, 1), 1000.0f);
            light->getLightData().Attenuation = core::vector3df(1, 0, 0);
        }
        scene->setAmbientLight(video::SColorf(0.3f, 0.3f, 0.3f));
        scene::ICameraSceneNode* camera = scene->addCameraSceneNode(nullptr, core::vector3df(0, 0, -24), core::vector3df(0, 0, 0));
        camera->setFOV(core::PI / 2);  // 90 degrees vertically, as the player's camera
        camera->setNearValue(1);
        camera->setFarValue(1000);
    } else if (mode == "quads") {
        video::ITexture* texture = driver->getTexture("texture.bmp");
        if (!texture) {
            std::fprintf(stderr, "irrlicht peer: texture.bmp did not load\n");
            return 1;
        }
        swinging = addQuads(scene, texture, count);
    } else {
        sprite = driver->getTexture("sprite.bmp");
        if (!sprite) {
            std::fprintf(stderr, "irrlicht peer: sprite.bmp did not load\n");
            return 1;
        }
    }

    int frame = 0;
    bool saveThisFrame = false;
    while (device->run()) {
        ++frame;
        // At the top of frame k, frames 1 to k - 1 are on the screen.
        if (framed) {
            if (frame == warmup) mark("warm");
            if (frame == warmup + frames) {
                mark("done");
                saveThisFrame = true;
            } else if (frame == warmup + frames + 1) {
                mark("shot");
                break;
            }
            if (orbiting) {
                // 70 units out and 40 below, one degree further a frame, as the player's camera.
                const float a = float(frame % 360) * core::DEGTORAD;
                orbiting->setPosition(gridCentre + core::vector3df(70 * std::sin(a), -40, 70 * std::cos(a)));
                orbiting->setTarget(gridCentre);
            }
            if (swinging) moveQuadCamera(swinging, frame);
            for (size_t i = 0; i < cubes.size(); ++i)
                cubes[i]->setRotation(
                    core::vector3df(float((frame + int(i) * 3) % 360), float((frame * 2 + int(i) * 7) % 360), 0));
        } else {
            if (frame == 2) mark("first");
            if (frame == 5) saveThisFrame = true;
            if (frame == 6) mark("shot");
        }
        driver->beginScene(true, true, background);
        if (framed)
            scene->drawAll();
        else
            driver->draw2DImage(sprite, core::position2d<s32>(20, 20));
        if (saveThisFrame) {
            saveThisFrame = false;
            if (!saveBackBuffer(driver, shot)) std::fprintf(stderr, "irrlicht peer: no screenshot\n");
        }
        driver->endScene();
    }
    device->drop();
    return 0;
}
