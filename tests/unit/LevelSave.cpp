// saveLevel, read back with the test builder's parser.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "BoundLevel.h"
#include "ImageTestFiles.h"
#include "LevelFileBuilder.h"
#include "ScriptEval.h"
#include "TextureTestFiles.h"
#include "WorkingFolder.h"
#include "core/Logger.h"
#include "core/System.h"
#include "kinds/LevelAdd.h"
#include "levelfile/LevelLoad.h"
#include "levelfile/LevelSave.h"
#include "levelfile/LevelWriter.h"
#include "platform/FileReplacement.h"
#include "render/images/ImageData.h"
#include "render/images/TextureImages.h"
#include "render/images/Tga.h"
#include "scene/Level.h"
#include "scene/Material.h"
#include "scene/PolyMesh.h"
#include "scene/SceneGraph.h"
#include "scene/objects/Light.h"
#include "scene/objects/Null.h"
#include "script/Script.h"

namespace {

namespace fs = std::filesystem;

// A current Level with its script tables, as the start-up leaves it.
class LevelSave : public testing::Test {
protected:
    void SetUp() override {
        level = newBoundLevel();
    }
    void TearDown() override { dropLevel(level); }

    template <typename T>
    T* add(const std::string& name, const std::string& type) {
        return static_cast<T*>(addObject(*level, name, type).object);
    }

    bool loggedSince(size_t mark, const std::string& text) {
        return imagetest::loggedSince(LogChannel::Main, mark, text);
    }

    Level* level = nullptr;
};

// The scratch files a save left in a folder.
std::vector<std::string> scratchFilesIn(const std::string& folder) {
    std::vector<std::string> found;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder.empty() ? "." : folder)) {
        const std::string name = entry.path().filename().string();
        if (name.size() >= 7 && name.compare(name.size() - 7, 7, ".saving") == 0) found.push_back(name);
    }
    return found;
}

std::vector<Vertex> vertices(int n) {
    std::vector<Vertex> vs(n);
    for (int i = 0; i < n; ++i) {
        vs[i].pos = Vector3(float(i), 1, 2);
        vs[i].texCoords[0] = Vector2(0.5f, float(i));
        vs[i].primitiveMarker = i == 0 ? 3 : (i == n - 1 ? 1 : 0);
        vs[i].weightKey = i;
    }
    return vs;
}

TEST_F(LevelSave, WritesPolymeshesLightsAndNullsDepthFirstWithTheirDepths) {
    auto* a = add<PolyMesh>("a", "polymesh");
    add<PolyMesh>("b", "polymesh");
    auto* c = add<PolyMesh>("c", "polymesh");
    a->vertices = vertices(3);
    a->vertexCount = 3;
    add<void>("ball", "sphere");
    auto* lamp = add<Light>("lamp", "pointlight");
    ASSERT_TRUE(lamp && lamp->node && c->node);
    ASSERT_TRUE(SceneNode::attach(lamp->node, c->node));

    ASSERT_TRUE(saveLevel(*level, Path("scene.qzl"), false));
    const qzl::Bytes bytes = qzl::readBytes("scene.qzl");
    const qzl::LevelFile file = qzl::parse(bytes);
    EXPECT_EQ(file.tag, "QZL2");
    ASSERT_EQ(file.objects.size(), 4u);
    std::vector<std::string> names;
    std::vector<int> depths;
    for (const qzl::Object& o : file.objects) names.push_back(o.name), depths.push_back(o.depth);
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "c", "lamp"}));
    EXPECT_EQ(depths, (std::vector<int>{1, 1, 1, 2}));
    EXPECT_EQ(c->nodeDepth, 1);
    EXPECT_EQ(lamp->nodeDepth, 2);

    // Records follow each other from the end of each block's table to the end of the file.
    qzl::Parser parser(bytes);
    uint32_t header[8];
    for (int i = 0; i < 8; ++i)
        header[i] = uint32_t(bytes[260 + 4 * i]) | uint32_t(bytes[261 + 4 * i]) << 8 |
                    uint32_t(bytes[262 + 4 * i]) << 16 | uint32_t(bytes[263 + 4 * i]) << 24;
    EXPECT_EQ(header[3], 4u);
    EXPECT_EQ(header[4], 292u);
    const std::vector<uint32_t> offsets = parser.table(header[7], 4);
    EXPECT_EQ(offsets[0], header[7] + 16);
    std::vector<int64_t> sizes = {recordSize(*a), recordSize(*level->polyMeshMap.get("b")), recordSize(*c),
                                  recordSize(*lamp)};
    for (size_t i = 0; i + 1 < offsets.size(); ++i) EXPECT_EQ(offsets[i + 1] - offsets[i], sizes[i]) << i;
    EXPECT_EQ(offsets[3] + sizes[3], int64_t(bytes.size()));
    EXPECT_EQ(countSceneNodes(&level->sceneGraph.root), 4);
    EXPECT_EQ(header[5] - header[4], textureBlockSize(*level));
    EXPECT_EQ(header[6] - header[5], materialBlockSize(*level));
    EXPECT_EQ(header[7] - header[6], lightmapBlockSize(*level));
}

TEST_F(LevelSave, ScriptBuiltLevelReadsBackWithItsValues) {
    ASSERT_TRUE(Script::instance().doString(R"(
        level.add("stone", "material")
        level.add("floor", "polymesh")
        obj.floor.pos.x = 5
        obj.floor.rot.y = 90
        obj.floor.scale.z = 2
        obj.floor.visible = false
        level.add("wall", "polymesh")
        level.add("lamp", "spotlight")
        obj.lamp.spread = 30
        obj.lamp.cone = 45
        obj.lamp.pos.y = 10
        obj.lamp.color.g = 0.5
        obj.lamp.intensity = 2
        obj.lamp.shadow = false
        level.add("pivot", "null")
        obj.pivot.pos.z = -3
        obj.pivot.scale.x = 4
    )"));
    auto* floor = level->polyMeshMap.get("floor");
    floor->vertices = vertices(4);
    floor->vertexCount = 4;
    floor->scriptFunction = "onFloor";
    Material* stone = level->materialMap.get("stone");
    stone->diffuse = Vector4(0.25f, 0.5f, 0.75f, 1);
    stone->shininess = 12;
    stone->uv[2].scale = Vector2(3, 4);

    ASSERT_TRUE(saveLevel(*level, Path("town.qzl"), true));
    const qzl::LevelFile file = qzl::parse(qzl::readBytes("town.qzl"));
    ASSERT_EQ(file.materials.size(), level->materials.size());
    const qzl::Material* m = nullptr;
    for (const qzl::Material& each : file.materials)
        if (each.name == "stone") m = &each;
    ASSERT_TRUE(m);
    EXPECT_EQ(m->diffuse, (qzl::Colour{0.25f, 0.5f, 0.75f, 1}));
    EXPECT_EQ(m->shininess, 12);
    EXPECT_EQ(m->uv[2], (qzl::TexTransform{0, 0, 3, 4}));
    EXPECT_EQ(m->textures[0], -1);

    ASSERT_EQ(file.objects.size(), 4u);
    const qzl::Object& f = file.objects[0];
    EXPECT_EQ(f.name, "floor");
    EXPECT_EQ(f.kind, 0);
    EXPECT_EQ(f.flags & 1, 0);  // the visible flag follows visible
    EXPECT_EQ(f.material, floor->materialIndex);
    EXPECT_EQ(f.scriptFunction, "onFloor");
    EXPECT_EQ(f.transform, (qzl::Transform{{5, 0, 0}, {0, 90, 0}, {1, 1, 2}}));
    ASSERT_EQ(f.vertices.size(), 4u);
    EXPECT_EQ(f.vertices[3], (qzl::Vertex{{3, 1, 2}, {}, {}, {}, 0.5f, 3, 1, 3}));
    EXPECT_EQ(file.objects[1].name, "wall");
    EXPECT_EQ(file.objects[1].flags & 1, 1);

    const qzl::Object& l = file.objects[2];
    EXPECT_EQ(l.kind, 2);
    EXPECT_EQ(l.name, "lamp");
    EXPECT_EQ(l.material, -1);
    EXPECT_EQ(l.transform.pos, (qzl::Vec3{0, 10, 0}));
    EXPECT_EQ(l.transform.scale, (qzl::Vec3{0, 100, 45}));  // falloff start, stop, cone
    EXPECT_EQ(l.light.colour, (qzl::Vec3{1, 0.5f, 1}));
    EXPECT_EQ(l.light.intensity, 2);
    EXPECT_EQ(l.light.shadow, 0);
    EXPECT_EQ(l.light.spread, 30);

    const qzl::Object& n = file.objects[3];
    EXPECT_EQ(n.kind, 3);
    EXPECT_EQ(n.name, "pivot");
    EXPECT_EQ(n.depth, 1);  // a null made by a script has no node: a child of the root
    EXPECT_EQ(n.transform, (qzl::Transform{{0, 0, -3}, {}, {4, 1, 1}}));
    EXPECT_EQ(n.secondOn, 0);
}

// data/textures/wall.bmp as a texture entry whose pixels were released after upload.
class LevelSaveTextures : public LevelSave {
protected:
    void SetUp() override {
        LevelSave::SetUp();
        fs::create_directories("data/textures");
        fs::create_directories("data/levels");
        for (size_t i = 0; i < sizeof pixels; ++i) pixels[i] = uint8_t(i * 5);
        ASSERT_TRUE(saveImageByType(Path("data/textures/wall.bmp"), imagetest::imageOf(pixels, 16, 16, 3)));
        TextureImage wall;
        wall.filePath = "data/textures/wall.bmp";
        wall.width = 16;
        wall.height = 16;
        wall.bytesPerPixel = 3;
        wall.pixelsLoaded = std::make_shared<bool>(false);
        wall.name = "wall";
        level->textures.push_back(wall);
        level->textureCount = 1;
    }

    unsigned char pixels[16 * 16 * 3];
};

TEST_F(LevelSaveTextures, ReferencesGetPathsRelativeToTheNewFile) {
    ASSERT_TRUE(saveLevel(*level, Path("data/levels/town.qzl"), true));
    qzl::LevelFile file = qzl::parse(qzl::readBytes("data/levels/town.qzl"));
    ASSERT_EQ(file.textures.size(), 1u);
    EXPECT_EQ(file.textures[0].fileReference, 1);
    EXPECT_EQ(file.textures[0].path, "data/textures/wall.bmp");
    EXPECT_EQ(file.textures[0].relativePath, "..\\textures\\wall.bmp");
    EXPECT_TRUE(level->textures[0].fileReference);

    // Paths whose first folders differ keep the path itself.
    ASSERT_TRUE(saveLevel(*level, Path("town.qzl"), true));
    file = qzl::parse(qzl::readBytes("town.qzl"));
    EXPECT_EQ(file.textures[0].relativePath, "data\\textures\\wall.bmp");
}

TEST_F(LevelSaveTextures, StoredPixelsAreReadBackWhenReleased) {
    // A second texture whose pixels lie in an older level file at their offset.
    qzl::LevelFile old(2);
    old.textures = {qzl::Texture::stored(32, 16, 4, 7)};
    qzl::Layout layout;
    qzl::LevelFile::saveBytes("old.qzl", old.bytes(&layout));
    TextureImage embedded;
    embedded.filePath = "old.qzl";
    embedded.relativePath = "old.qzl";
    embedded.pixelOffset = int(layout.textures[0] + 11);
    embedded.width = 32;
    embedded.height = 16;
    embedded.bytesPerPixel = 4;
    embedded.pixelsLoaded = std::make_shared<bool>(false);
    level->textures.push_back(embedded);
    level->textureCount = 2;
    level->textures[0].fileReference = true;  // was a reference: written with pixels now

    ASSERT_TRUE(saveLevel(*level, Path("data/levels/town.qzl"), false));
    const qzl::LevelFile file = qzl::parse(qzl::readBytes("data/levels/town.qzl"));
    ASSERT_EQ(file.textures.size(), 2u);
    EXPECT_EQ(file.textures[0].fileReference, 0);
    EXPECT_EQ(file.textures[0].width, 16);
    EXPECT_EQ(file.textures[0].bytesPerPixel, 3);
    EXPECT_EQ(file.textures[0].pixels, qzl::Bytes(pixels, pixels + sizeof pixels));
    EXPECT_EQ(file.textures[1].width, 32);
    EXPECT_EQ(file.textures[1].bytesPerPixel, 4);
    EXPECT_EQ(file.textures[1].pixels, old.textures[0].pixels);
    EXPECT_FALSE(level->textures[0].fileReference);
    EXPECT_TRUE(*level->textures[1].pixelsLoaded);
    releaseTextureImagePixels(level->textures[1]);
}

// A texture a script added names its file by its absolute path; a lightmap a script set
// names it as the script wrote it. Both are read back from there.
TEST_F(LevelSaveTextures, StoredPixelsAreReadFromAbsoluteAndRelativeFiles) {
    const WorkingFolder work;
    level->textures[0].filePath = System::get().workingDirectory + "data/textures/wall.bmp";
    TextureImage lightmap = level->textures[0];
    lightmap.filePath = "data/textures/wall.bmp";
    lightmap.fileReference = true;
    lightmap.pixelsLoaded = std::make_shared<bool>(false);
    level->lightmaps.push_back(lightmap);
    level->lightmapCount = 1;

    const size_t mark = Logs::instance().getLines().count();
    ASSERT_TRUE(saveLevel(*level, Path("town.qzl"), false));
    EXPECT_FALSE(loggedSince(mark, "its pixels cannot be read back"));
    const qzl::LevelFile file = qzl::parse(qzl::readBytes("town.qzl"));
    ASSERT_EQ(file.textures.size(), 1u);
    ASSERT_EQ(file.lightmaps.size(), 1u);
    const qzl::Bytes wall(pixels, pixels + sizeof pixels);
    EXPECT_EQ(file.textures[0].fileReference, 0);
    EXPECT_EQ(file.textures[0].pixels, wall);
    EXPECT_EQ(file.lightmaps[0].fileReference, 0);
    EXPECT_EQ(file.lightmaps[0].pixels, wall);
}

TEST_F(LevelSaveTextures, AnImageOfAnotherSizeIsWrittenInItsOwnSize) {
    level->textures[0].width = 64;  // the file on disk is 16 x 16
    level->textures[0].bytesPerPixel = 4;
    ASSERT_TRUE(saveLevel(*level, Path("town.qzl"), false));
    const qzl::LevelFile file = qzl::parse(qzl::readBytes("town.qzl"));
    EXPECT_EQ(file.textures[0].width, 16);
    EXPECT_EQ(file.textures[0].bytesPerPixel, 3);
    EXPECT_EQ(file.textures[0].pixels.size(), sizeof pixels);
}

TEST_F(LevelSaveTextures, PixelsThatCannotBeHadFailTheSaveAndKeepTheOldFile) {
    qzl::LevelFile::saveBytes("town.qzl", qzl::Bytes{'o', 'l', 'd'});
    fs::remove("data/textures/wall.bmp");
    const size_t mark = Logs::instance().getLines().count();
    EXPECT_FALSE(saveLevel(*level, Path("town.qzl"), false));
    EXPECT_TRUE(loggedSince(mark, "could not save texture 'wall': its pixels cannot be read back"));
    EXPECT_EQ(qzl::readBytes("town.qzl"), (qzl::Bytes{'o', 'l', 'd'}));
    // As a reference it needs no pixels.
    EXPECT_TRUE(saveLevel(*level, Path("town.qzl"), true));
}

// A texture and a lightmap whose pixels lie in an older level file, as its load leaves them.
class LevelSaveStoredPictures : public LevelSaveTextures {
protected:
    void SetUp() override {
        LevelSaveTextures::SetUp();
        old.textures = {qzl::Texture::stored(32, 16, 4, 7)};
        old.lightmaps = {qzl::Texture::stored(8, 8, 3, 9)};
        qzl::Layout layout;
        qzl::LevelFile::saveBytes("old.qzl", old.bytes(&layout));
        level->textures.push_back(embedded("old1", layout.textures[0], 32, 16, 4));
        level->textureCount = 2;
        level->lightmaps.push_back(embedded("oldQZ0", layout.lightmaps[0], 8, 8, 3));
        level->lightmapCount = 1;
    }
    void TearDown() override {
        for (TextureImage& entry : level->textures) releaseTextureImagePixels(entry);
        for (TextureImage& entry : level->lightmaps) releaseTextureImagePixels(entry);
        LevelSaveTextures::TearDown();
        // The tests of one process share a folder: the picture files go with this one.
        fs::remove_all("data/levels");
        fs::remove("old.qzl");
    }

    static TextureImage embedded(const std::string& name, uint32_t record, int width, int height, uint16_t depth) {
        TextureImage entry;
        entry.name = name;
        entry.filePath = "old.qzl";
        entry.relativePath = "old.qzl";
        entry.pixelOffset = int(record + 11);
        entry.width = width;
        entry.height = height;
        entry.bytesPerPixel = depth;
        return entry;
    }

    // The picture files in data/levels, by name.
    static std::vector<std::string> pictureFiles() {
        std::vector<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator("data/levels"))
            if (entry.path().extension() == ".tga") names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    qzl::LevelFile old{2};
};

// Saved with its pictures as files, a picture that came stored in a level file is written as
// a TGA file beside the new level and referred to by it: never by the old level file's name,
// which no picture reader takes. A file the user has keeps its name: the picture takes the
// next free one. The entry then refers to that file, so a second save writes none.
TEST_F(LevelSaveStoredPictures, AStoredPictureBecomesAPictureFileBesideTheNewLevel) {
    imagetest::writeFile("data/levels/old1.tga", {'m', 'i', 'n', 'e'});
    ASSERT_TRUE(saveLevel(*level, Path("data/levels/town.qzl"), true));
    const qzl::Bytes bytes = qzl::readBytes("data/levels/town.qzl");
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()).find("old.qzl"), std::string::npos);
    const qzl::LevelFile file = qzl::parse(bytes);
    ASSERT_EQ(file.textures.size(), 2u);
    ASSERT_EQ(file.lightmaps.size(), 1u);
    EXPECT_EQ(file.textures[1].fileReference, 1);
    EXPECT_EQ(file.textures[1].relativePath, "old1-2.tga");
    EXPECT_TRUE(file.textures[1].path.ends_with("data/levels/old1-2.tga")) << file.textures[1].path;
    EXPECT_EQ(file.lightmaps[0].fileReference, 1);
    EXPECT_EQ(file.lightmaps[0].relativePath, "oldQZ0.tga");
    EXPECT_EQ(imagetest::readFile("data/levels/old1.tga"), (qzl::Bytes{'m', 'i', 'n', 'e'}));

    // The pictures read back as they were stored.
    const struct {
        const char* file;
        const qzl::Texture& stored;
        uint32_t depth;
    } pictures[] = {{"data/levels/old1-2.tga", old.textures[0], 4}, {"data/levels/oldQZ0.tga", old.lightmaps[0], 3}};
    for (const auto& picture : pictures) {
        const imagetest::Owned read(tgaLoader.loadFile(Path(picture.file)));
        ASSERT_TRUE(read.image.loaded) << picture.file;
        EXPECT_EQ(read.image.width, picture.stored.width) << picture.file;
        EXPECT_EQ(read.image.bytesPerPixel, picture.depth) << picture.file;
        EXPECT_EQ(qzl::Bytes(read.image.pixels, read.image.pixels + read.image.dataSize), picture.stored.pixels)
            << picture.file;
    }

    const TextureImage& entry = level->textures[1];
    EXPECT_TRUE(entry.fileReference);
    EXPECT_EQ(entry.pixelOffset, -1);
    EXPECT_TRUE(entry.filePath.ends_with("data/levels/old1-2.tga")) << entry.filePath;
    ASSERT_TRUE(saveLevel(*level, Path("data/levels/town.qzl"), true));
    EXPECT_EQ(pictureFiles(), (std::vector<std::string>{"old1-2.tga", "old1.tga", "oldQZ0.tga"}));
    EXPECT_EQ(qzl::parse(qzl::readBytes("data/levels/town.qzl")).textures[1].relativePath, "old1-2.tga");
}

// Saved through a link to a level file elsewhere, the pictures go beside the file the link
// names, and the level names them from there: beside the link, the file lost them when its
// folder was copied.
TEST_F(LevelSaveStoredPictures, ThroughALinkThePictureFilesGoBesideTheFileItNames) {
    fs::create_directories("data/real");
    fs::create_symlink("../real/town.qzl", "data/levels/link.qzl");
    ASSERT_TRUE(saveLevel(*level, Path("data/levels/link.qzl"), true));
    EXPECT_EQ(pictureFiles(), std::vector<std::string>{});
    EXPECT_TRUE(fs::exists("data/real/old1.tga"));
    EXPECT_TRUE(fs::exists("data/real/oldQZ0.tga"));
    const qzl::LevelFile file = qzl::parse(qzl::readBytes("data/real/town.qzl"));
    EXPECT_EQ(file.textures[1].relativePath, "old1.tga");
    EXPECT_EQ(file.lightmaps[0].relativePath, "oldQZ0.tga");

    // Copied elsewhere and named by a link there, the level finds them beside the file the
    // link names.
    fs::rename("data/real", "data/copy");
    fs::remove("data/levels/link.qzl");
    fs::create_symlink("../copy/town.qzl", "data/levels/link.qzl");
    Level* loaded = newBoundLevel();
    std::string reason;
    EXPECT_TRUE(loadLevel(*loaded, Path("data/levels/link.qzl"), &reason)) << reason;
    EXPECT_EQ(loaded->textures.size(), 2u);
    EXPECT_EQ(loaded->lightmaps.size(), 1u);
    dropLevel(loaded);
    fs::remove_all("data/copy");
}

// A save that fails removes the picture files it made, and their entries are as before: the
// pixels still come from the old level file.
TEST_F(LevelSaveStoredPictures, AFailedSaveTakesBackThePictureFilesItMade) {
    fs::create_directories("data/levels/folder.qzl");
    EXPECT_FALSE(saveLevel(*level, Path("data/levels/folder.qzl"), true));
    EXPECT_EQ(pictureFiles(), std::vector<std::string>{});
    for (const TextureImage* entry : {&level->textures[1], &level->lightmaps[0]}) {
        EXPECT_FALSE(entry->fileReference) << entry->name;
        EXPECT_EQ(entry->filePath, "old.qzl");
        EXPECT_NE(entry->pixelOffset, -1);
    }
    ASSERT_TRUE(saveLevel(*level, Path("data/levels/other.qzl"), false));
    EXPECT_EQ(qzl::parse(qzl::readBytes("data/levels/other.qzl")).textures[1].pixels, old.textures[0].pixels);
}

// A stored picture whose level file is gone can be neither written nor stored: the save
// fails, saying why.
TEST_F(LevelSaveStoredPictures, AStoredPictureWhoseLevelFileIsGoneFailsTheSaveWithWhy) {
    fs::remove("old.qzl");
    for (bool asFiles : {true, false}) {
        std::string reason;
        EXPECT_FALSE(saveLevel(*level, Path("data/levels/gone.qzl"), asFiles, &reason)) << asFiles;
        EXPECT_EQ(reason, "texture 'old1': its pixels cannot be read back") << asFiles;
        EXPECT_FALSE(fs::exists("data/levels/gone.qzl"));
        EXPECT_EQ(pictureFiles(), std::vector<std::string>{});
    }
}

// What loads, saves: a picture a level file cannot store (a side above 2048) is saved as a
// reference to its file rather than failing the save, whether its size is known or only found
// when its file is read.
TEST_F(LevelSaveTextures, APictureALevelFileCannotStoreIsSavedAsAReferenceToItsFile) {
    texturetest::writePicture("data/textures/wall.bmp", 4096, 2, {0, 0, 255});
    for (int knownWidth : {4096, 0}) {
        level->textures[0].fileReference = false;
        level->textures[0].width = knownWidth;
        level->textures[0].height = 2;
        const size_t mark = Logs::instance().getLines().count();
        std::string reason;
        ASSERT_TRUE(saveLevel(*level, Path("data/levels/town.qzl"), false, &reason)) << reason;
        const qzl::LevelFile file = qzl::parse(qzl::readBytes("data/levels/town.qzl"));
        EXPECT_EQ(file.textures[0].fileReference, 1) << knownWidth;
        EXPECT_EQ(file.textures[0].relativePath, "..\\textures\\wall.bmp") << knownWidth;
        EXPECT_TRUE(loggedSince(mark, "texture 'wall' saved as a reference to its file: a level file cannot store "
                                      "it: 4096x2 pixels: a side must be at most 2048 pixels"))
            << knownWidth;
    }
}

TEST_F(LevelSave, AFolderThatDoesNotExistFailsWithAMessage) {
    add<PolyMesh>("a", "polymesh");
    const size_t mark = Logs::instance().getLines().count();
    EXPECT_FALSE(saveLevel(*level, Path("missing/folder/x.qzl"), true));
    EXPECT_TRUE(loggedSince(mark, "could not open level file for writing: 'missing/folder/x.qzl': no such file or directory"));
    EXPECT_FALSE(fs::exists("missing"));
}

// A save onto a link writes the file the link names, beside which its scratch file lies,
// and leaves the link a link: a relative link from its own folder, a chain of links, and a
// link to a file that does not exist yet.
TEST_F(LevelSave, ASaveThroughALinkWritesTheFileItNames) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> links;  // link path, its target text
        std::string named;                                       // the file the save must write
        bool existed;
    };
    const Case cases[] = {
        {"relative link", {{"a/town.qzl", "../real/town.qzl"}}, "real/town.qzl", true},
        {"chain", {{"b/town.qzl", "hop.qzl"}, {"b/hop.qzl", "../real/chained.qzl"}}, "real/chained.qzl", true},
        {"absolute link to nothing yet", {{"c/town.qzl", (fs::current_path() / "real/new.qzl").string()}},
         "real/new.qzl", false},
    };
    add<PolyMesh>("a", "polymesh");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::create_directories("real");
        if (c.existed) qzl::LevelFile::saveBytes(c.named, qzl::Bytes{'o', 'l', 'd'});
        for (const auto& [link, target] : c.links) {
            fs::create_directories(fs::path(link).parent_path());
            fs::create_symlink(target, link);
        }
        const std::string saved = c.links.front().first;
        ASSERT_TRUE(saveLevel(*level, Path(saved), true));
        for (const auto& [link, target] : c.links) {
            EXPECT_TRUE(fs::is_symlink(link)) << link;
            EXPECT_EQ(fs::read_symlink(link).string(), target) << link;
        }
        EXPECT_EQ(qzl::parse(qzl::readBytes(c.named)).tag, "QZL2");
        EXPECT_EQ(scratchFilesIn("real"), std::vector<std::string>{});
        EXPECT_EQ(scratchFilesIn(fs::path(saved).parent_path()), std::vector<std::string>{});
        // The level loads through the link.
        EXPECT_EQ(qzl::parse(qzl::readBytes(saved)).tag, "QZL2");
    }
}

// A save writes its new file under a short name of its own beside the target, whatever the
// target's length: a name of 249 to 255 bytes (the longest a file system takes) saves as any
// other. A longer one fails, and no save, failed or not, leaves its scratch file behind.
TEST_F(LevelSave, AnyNameTheFileSystemTakesSavesAndNoScratchFileStays) {
    add<PolyMesh>("a", "polymesh");
    fs::remove_all("long");
    fs::create_directories("long");
    for (const std::size_t length : {249, 250, 254, 255}) {
        SCOPED_TRACE(length);
        const std::string name = "long/" + std::string(length - 4, 'n') + ".qzl";
        ASSERT_TRUE(saveLevel(*level, Path(name), true));
        EXPECT_EQ(qzl::parse(qzl::readBytes(name)).tag, "QZL2");
        ASSERT_TRUE(saveLevel(*level, Path(name), true));  // over the file it wrote
        EXPECT_EQ(qzl::parse(qzl::readBytes(name)).tag, "QZL2");
    }
    const size_t mark = Logs::instance().getLines().count();
    const std::string tooLong = "long/" + std::string(252, 'n') + ".qzl";
    EXPECT_FALSE(saveLevel(*level, Path(tooLong), true));
    EXPECT_TRUE(loggedSince(mark, "could not write level file: '" + tooLong + "': file name too long"));
    EXPECT_EQ(scratchFilesIn("long"), std::vector<std::string>{});
    fs::remove_all("long");
}

// Two saves at once in one folder never share a scratch file, and whatever lies under a name
// a scratch file would take (a file, a link to a file elsewhere) is left alone, never written
// through: the save takes another name.
TEST_F(LevelSave, AScratchFileIsAlwaysMadeAfresh) {
    add<PolyMesh>("a", "polymesh");
    fs::remove_all("scratch");
    fs::create_directories("scratch");
    std::string first, second;
    {
        const platform::FileReplacement one("scratch/town.qzl");
        const platform::FileReplacement other("scratch/town.qzl");
        ASSERT_TRUE(one.ok() && other.ok());
        first = one.scratch();
        second = other.scratch();
        EXPECT_NE(first, second);
        EXPECT_EQ(fs::path(first).parent_path(), "scratch");
        EXPECT_EQ(fs::path(second).parent_path(), "scratch");
    }
    EXPECT_EQ(scratchFilesIn("scratch"), std::vector<std::string>{}) << "a replacement never committed leaves nothing";

    // The names the save would take first are those two: something else lies there now.
    qzl::LevelFile::saveBytes("scratch/elsewhere.bin", qzl::Bytes{'k', 'e', 'e', 'p'});
    fs::remove(first);
    fs::create_symlink("elsewhere.bin", first);
    qzl::LevelFile::saveBytes(second, qzl::Bytes(5000, 'x'));
    ASSERT_TRUE(saveLevel(*level, Path("scratch/town.qzl"), true));
    EXPECT_EQ(qzl::parse(qzl::readBytes("scratch/town.qzl")).tag, "QZL2");
    EXPECT_FALSE(fs::is_symlink("scratch/town.qzl"));
    EXPECT_TRUE(fs::is_symlink(first));
    EXPECT_EQ(qzl::readBytes("scratch/elsewhere.bin"), (qzl::Bytes{'k', 'e', 'e', 'p'}));
    EXPECT_EQ(qzl::readBytes(second), qzl::Bytes(5000, 'x'));
    EXPECT_EQ(scratchFilesIn("scratch").size(), 2u);
    fs::remove_all("scratch");
}

// A save killed while it wrote leaves its scratch file: the next save into that folder removes
// those of processes that no longer run, and nothing else: not those of live processes (its own
// among them), not a name that is not exactly a scratch file's, not a link or a folder under
// such a name, nor anything in another folder.
TEST_F(LevelSave, ASaveRemovesTheScratchFilesOfProcessesNoLongerRunning) {
    add<PolyMesh>("a", "polymesh");
    const pid_t gone = fork();
    ASSERT_GE(gone, 0);
    if (gone == 0) _exit(0);
    ASSERT_EQ(waitpid(gone, nullptr, 0), gone);
    const pid_t live = fork();
    ASSERT_GE(live, 0);
    if (live == 0) {
        pause();
        _exit(0);
    }
    const std::string dead = std::to_string(gone);
    fs::remove_all("left");
    fs::remove_all("left-other");
    fs::create_directories("left");
    fs::create_directories("left-other");
    const auto make = [](const std::string& file) { qzl::LevelFile::saveBytes(file, qzl::Bytes{'o', 'l', 'd'}); };
    const std::vector<std::string> removed = {".qzplayer-" + dead + "-0.saving", ".qzplayer-" + dead + "-17.saving"};
    const std::vector<std::string> kept = {
        ".qzplayer-" + std::to_string(getpid()) + "-500.saving",
        ".qzplayer-" + std::to_string(live) + "-0.saving",
        ".qzplayer-" + dead + "-0.saving.old",
        ".qzplayer-" + dead + "-.saving",
        ".qzplayer-" + dead + "-01.saving",
        ".qzplayer-0" + dead + "-0.saving",
        ".qzplayer-" + dead + "-x.saving",
        ".qzplayer--" + dead + "-0.saving",
        "qzplayer-" + dead + "-0.saving",
        ".QZPLAYER-" + dead + "-0.saving",
    };
    for (const std::string& name : removed) make("left/" + name);
    for (const std::string& name : kept) make("left/" + name);
    make("left-other/" + removed[0]);
    make("left/elsewhere.bin");
    const std::string link = ".qzplayer-" + dead + "-1.saving", folder = ".qzplayer-" + dead + "-2.saving";
    fs::create_symlink("elsewhere.bin", "left/" + link);
    fs::create_directories("left/" + folder);

    ASSERT_TRUE(saveLevel(*level, Path("left/town.qzl"), true));
    EXPECT_EQ(qzl::parse(qzl::readBytes("left/town.qzl")).tag, "QZL2");
    for (const std::string& name : removed) EXPECT_FALSE(fs::exists(fs::symlink_status("left/" + name))) << name;
    for (const std::string& name : kept) EXPECT_EQ(qzl::readBytes("left/" + name), (qzl::Bytes{'o', 'l', 'd'})) << name;
    EXPECT_TRUE(fs::is_symlink("left/" + link));
    EXPECT_EQ(qzl::readBytes("left/elsewhere.bin"), (qzl::Bytes{'o', 'l', 'd'}));
    EXPECT_TRUE(fs::is_directory("left/" + folder));
    EXPECT_TRUE(fs::exists("left-other/" + removed[0]));

    kill(live, SIGKILL);
    waitpid(live, nullptr, 0);
    fs::remove_all("left");
    fs::remove_all("left-other");
}

// The new file gets the permissions of the file it replaces, whatever the umask says (a
// private file stays private), and its group; through a link, the file the link names does.
TEST_F(LevelSave, TheNewFileKeepsTheModeAndGroupOfTheFileItReplaces) {
    add<PolyMesh>("a", "polymesh");
    const mode_t umaskBefore = ::umask(022);
    const auto modeOf = [](const std::string& file) {
        struct stat info {};
        return ::stat(file.c_str(), &info) == 0 ? info.st_mode & 07777 : mode_t(-1);
    };
    for (const mode_t mode : {0600, 0640, 0604, 0666, 0444, 0751}) {
        SCOPED_TRACE(mode);
        qzl::LevelFile::saveBytes("private.qzl", qzl::Bytes{'o', 'l', 'd'});
        ASSERT_EQ(::chmod("private.qzl", mode), 0);
        ASSERT_TRUE(saveLevel(*level, Path("private.qzl"), true));
        EXPECT_EQ(qzl::parse(qzl::readBytes("private.qzl")).tag, "QZL2");
        EXPECT_EQ(modeOf("private.qzl"), mode);
    }
    // A new file is made as any other, by the umask.
    fs::remove("fresh.qzl");
    ASSERT_TRUE(saveLevel(*level, Path("fresh.qzl"), true));
    EXPECT_EQ(modeOf("fresh.qzl"), mode_t(0644));

    fs::create_directories("kept");
    qzl::LevelFile::saveBytes("kept/named.qzl", qzl::Bytes{'o', 'l', 'd'});
    ASSERT_EQ(::chmod("kept/named.qzl", 0600), 0);
    fs::remove("through.qzl");
    fs::create_symlink("kept/named.qzl", "through.qzl");
    ASSERT_TRUE(saveLevel(*level, Path("through.qzl"), true));
    EXPECT_TRUE(fs::is_symlink("through.qzl"));
    EXPECT_EQ(qzl::parse(qzl::readBytes("kept/named.qzl")).tag, "QZL2");
    EXPECT_EQ(modeOf("kept/named.qzl"), mode_t(0600));
    ::umask(umaskBefore);

    // A group the user may give: any as root, else one of the user's other groups.
    gid_t other = geteuid() == 0 ? 4321 : getegid();
    if (geteuid() != 0) {
        std::vector<gid_t> groups(std::size_t(std::max(getgroups(0, nullptr), 0)));
        if (!groups.empty() && getgroups(int(groups.size()), groups.data()) > 0)
            for (gid_t g : groups)
                if (g != getegid()) other = g;
    }
    if (other == getegid()) GTEST_SKIP() << "no second group to give a file";
    ASSERT_EQ(::chown("private.qzl", static_cast<uid_t>(-1), other), 0);
    ASSERT_EQ(::chmod("private.qzl", 0640), 0);
    ASSERT_TRUE(saveLevel(*level, Path("private.qzl"), true));
    struct stat info {};
    ASSERT_EQ(::stat("private.qzl", &info), 0);
    EXPECT_EQ(info.st_gid, other);
    EXPECT_EQ(info.st_mode & 07777, mode_t(0640));
}

// What is not a regular file is never replaced nor written into: a named pipe, a folder, a
// link to either and (where one can be made) a device. The save fails with its message and
// leaves no scratch file.
TEST_F(LevelSave, ATargetThatIsNotAFileIsRefusedAndLeftAsItWas) {
    add<PolyMesh>("a", "polymesh");
    fs::remove_all("special");
    fs::create_directories("special/folder.qzl");
    ASSERT_EQ(::mkfifo("special/pipe.qzl", 0600), 0);
    fs::create_symlink("pipe.qzl", "special/to-pipe.qzl");
    fs::create_symlink("folder.qzl", "special/to-folder.qzl");
    struct Case {
        const char* name;
        const char* named;  // what the save would have written
        const char* kind;
        fs::file_type type;
    };
    std::vector<Case> cases = {
        {"special/pipe.qzl", "special/pipe.qzl", "a named pipe", fs::file_type::fifo},
        {"special/folder.qzl", "special/folder.qzl", "a folder", fs::file_type::directory},
        {"special/to-pipe.qzl", "special/pipe.qzl", "a named pipe", fs::file_type::fifo},
        {"special/to-folder.qzl", "special/folder.qzl", "a folder", fs::file_type::directory},
    };
    // The null device's numbers, in a folder of the test's own: what replacing it would do is
    // done to this node only.
    if (::mknod("special/device.qzl", S_IFCHR | 0600, makedev(1, 3)) == 0)
        cases.push_back({"special/device.qzl", "special/device.qzl", "a device", fs::file_type::character});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t mark = Logs::instance().getLines().count();
        EXPECT_FALSE(saveLevel(*level, Path(c.name), true));
        EXPECT_TRUE(loggedSince(mark, std::string("could not open level file for writing: '") + c.name + "': " +
                                          c.kind + ", not a file"));
        EXPECT_EQ(fs::status(c.name).type(), c.type);
        EXPECT_EQ(fs::symlink_status(c.named).type(), c.type);
        EXPECT_EQ(scratchFilesIn("special"), std::vector<std::string>{});
    }
    EXPECT_TRUE(fs::is_empty("special/folder.qzl"));
    ASSERT_TRUE(Script::instance().doString("level.save('special/pipe.qzl', true)"));
    EXPECT_TRUE(loggedSince(0, "ERROR:Error: could not save level 'special/pipe.qzl'"));
    EXPECT_EQ(fs::symlink_status("special/pipe.qzl").type(), fs::file_type::fifo);
    fs::remove_all("special");
}

// Links that lead to each other without end name no file: a save onto one is refused as a
// save onto a folder is, and leaves every link as it was; a load says so too.
TEST_F(LevelSave, ALinkLoopIsRefusedAndLeftAsItWas) {
    add<PolyMesh>("a", "polymesh");
    fs::remove_all("loops");
    fs::create_directories("loops");
    const std::pair<const char*, const char*> links[] = {
        {"loops/self.qzl", "self.qzl"},
        {"loops/ping.qzl", "pong.qzl"},
        {"loops/pong.qzl", "ping.qzl"},
        {"loops/into.qzl", "ping.qzl"},
    };
    for (const auto& [link, target] : links) fs::create_symlink(target, link);
    for (const char* name : {"loops/self.qzl", "loops/ping.qzl", "loops/into.qzl"}) {
        SCOPED_TRACE(name);
        size_t mark = Logs::instance().getLines().count();
        EXPECT_FALSE(saveLevel(*level, Path(name), true));
        EXPECT_TRUE(loggedSince(mark, std::string("could not open level file for writing: '") + name +
                                          "': a symbolic link loop, not a file"));
        for (const auto& [link, target] : links) {
            EXPECT_TRUE(fs::is_symlink(link)) << link;
            EXPECT_EQ(fs::read_symlink(link).string(), target) << link;
        }
        EXPECT_EQ(scratchFilesIn("loops"), std::vector<std::string>{});
        std::string reason;
        EXPECT_FALSE(loadLevel(*level, Path(name), &reason));
        EXPECT_EQ(reason.rfind("Could not open file: '", 0), 0u) << reason;
        EXPECT_NE(reason.find(std::string(name) + "': a symbolic link loop, not a file"), std::string::npos) << reason;
    }
    fs::remove_all("loops");
}

// A save replaces its file whole, under its name, so that a failed save leaves the old file
// as it was: other hard links to the old file keep the old contents.
TEST_F(LevelSave, AHardLinkedNameIsReplacedAndItsOtherNamesKeepTheOldFile) {
    add<PolyMesh>("a", "polymesh");
    fs::remove("linked.qzl");
    fs::remove("other-name.qzl");
    qzl::LevelFile::saveBytes("linked.qzl", qzl::Bytes{'o', 'l', 'd'});
    fs::create_hard_link("linked.qzl", "other-name.qzl");
    ASSERT_TRUE(saveLevel(*level, Path("linked.qzl"), true));
    EXPECT_EQ(qzl::parse(qzl::readBytes("linked.qzl")).tag, "QZL2");
    EXPECT_EQ(qzl::readBytes("other-name.qzl"), (qzl::Bytes{'o', 'l', 'd'}));
    EXPECT_EQ(fs::hard_link_count("linked.qzl"), 1u);
}

TEST_F(LevelSave, ScriptFunctionReportsFailure) {
    ASSERT_TRUE(Script::instance().doString("level.save('missing/x.qzl', false)"));
    EXPECT_TRUE(loggedSince(0, "ERROR:Error: could not save level 'missing/x.qzl'"));
    ASSERT_TRUE(Script::instance().doString("level.save('ok.qzl', false)"));
    EXPECT_TRUE(fs::exists("ok.qzl"));
}

// What level.save wrote, level.load appends to the current Level.
TEST_F(LevelSave, ScriptFunctionsSaveAndLoadTheCurrentLevel) {
    ASSERT_TRUE(Script::instance().doString("level.add('extra', 'mesh') level.save('some.qzl', false)"));
    ASSERT_TRUE(fs::exists("some.qzl"));
    ASSERT_TRUE(Script::instance().doString("level.load('some.qzl')"));
    EXPECT_NE(level->polyMeshMap.find("extra0"), nullptr) << "the load renames a mesh whose name is taken";
}

}  // namespace
