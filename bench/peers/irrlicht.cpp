// Irrlicht's side of the peers benchmark (bench/peers.cpp starts it in its scratch folder,
// with the run's settings in peers.cfg, one "key value" a line). Mode "cubes": `count` lit,
// textured, turning cubes, 1,000 to a layer of 40 x 25, framed as the player's script
// frames them; "bigmesh": the player's grid.obj (one static 1,000,000-triangle mesh), built
// here, lit, the camera orbiting it as the player's script does, and "bigmeshstatic" the same with the mesh's
// buffers hinted static; "idle": one 48 x 48 sprite; "objload": no window, grid.obj loaded
// with the mesh loader and the seconds it took written as "PEERS loaded <seconds>". Marker lines on standard output ("PEERS warm",
// "PEERS done", "PEERS first", "PEERS shot") time the frames as bench/peers/player.lua
// describes; the frame after "done" (cubes) or the fifth (idle) is saved as `shot`.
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
    if (mode != "cubes" && mode != "idle" && !bigMesh) {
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
    core::vector3df gridCentre;
    if (bigMesh) {
        // The grid of bench/ObjGrid.h built here with 32-bit indices, one vertex a grid point:
        // Irrlicht's OBJ import keeps 16-bit indices and cannot hold its 501,501 vertices.
        constexpr int columns = 1000, rows = 500;
        auto* buffer = new scene::CDynamicMeshBuffer(video::EVT_STANDARD, video::EIT_32BIT);
        buffer->getVertexBuffer().reallocate(u32((columns + 1) * (rows + 1)));
        for (int y = 0; y <= rows; ++y)
            for (int x = 0; x <= columns; ++x)
                buffer->getVertexBuffer().push_back(video::S3DVertex(
                    core::vector3df(x * 0.1f, float(x * y % 7) * 0.01f, y * 0.1f),
                    core::vector3df(0.0f, 1.0f, float(x % 3) * 0.001f), video::SColor(255, 255, 255, 255),
                    core::vector2df(float(x) / columns, float(y) / rows)));
        buffer->getIndexBuffer().reallocate(u32(6 * columns * rows));
        const auto index = [](int x, int y) { return u32(y * (columns + 1) + x); };
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < columns; ++x)
                for (const u32 i : {index(x, y), index(x + 1, y), index(x + 1, y + 1), index(x, y), index(x + 1, y + 1),
                                    index(x, y + 1)})
                    buffer->getIndexBuffer().push_back(i);
        buffer->recalculateBoundingBox();
        auto* grid = new scene::SMesh;
        grid->addMeshBuffer(buffer);
        buffer->drop();
        grid->recalculateBoundingBox();
        if (mode == "bigmeshstatic") grid->setHardwareMappingHint(scene::EHM_STATIC);
        scene::IMeshSceneNode* node = scene->addMeshSceneNode(grid);
        grid->drop();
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
    } else if (mode == "cubes") {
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
        scene::ILightSceneNode* light =
            scene->addLightSceneNode(nullptr, core::vector3df(0, 30, -40), video::SColorf(1, 1, 1), 1000.0f);
        light->getLightData().Attenuation = core::vector3df(1, 0, 0);
        scene->setAmbientLight(video::SColorf(0.3f, 0.3f, 0.3f));
        scene::ICameraSceneNode* camera = scene->addCameraSceneNode(nullptr, core::vector3df(0, 0, -24), core::vector3df(0, 0, 0));
        camera->setFOV(core::PI / 2);  // 90 degrees vertically, as the player's camera
        camera->setNearValue(1);
        camera->setFarValue(1000);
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
        if (mode == "cubes" || bigMesh) {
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
            for (size_t i = 0; i < cubes.size(); ++i)
                cubes[i]->setRotation(
                    core::vector3df(float((frame + int(i) * 3) % 360), float((frame * 2 + int(i) * 7) % 360), 0));
        } else {
            if (frame == 2) mark("first");
            if (frame == 5) saveThisFrame = true;
            if (frame == 6) mark("shot");
        }
        driver->beginScene(true, true, background);
        if (mode == "cubes" || bigMesh)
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
