// The script methods of the scene's tables that read image files work without a GL context:
// the hair maps are read at once, a lightmap keeps its file and waits for one. A named pipe
// given as a picture or a font fails, saying so, without blocking.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "BoundLevel.h"
#include "ScriptMessageMark.h"
#include "TextureTestFiles.h"
#include "core/Logger.h"
#include "core/System.h"
#include "kinds/LevelAdd.h"
#include "platform/FileSystem.h"
#include "render/images/Bmp.h"
#include "render/images/Jpg.h"
#include "render/images/Tga.h"
#include "render/images/TextureImages.h"
#include "scene/Level.h"
#include "scene/Material.h"
#include "scene/PolyMesh.h"
#include "scene/objects/Hair.h"
#include "script/Script.h"
#include "ui/Font.h"

namespace {

bool run(const std::string& text) { return Script::instance().doString(text); }

// Sets up a bound level with a mesh m and a hair grass, and a 2 x 2 picture for the methods to
// read. The mark comes last, so only messages from the test itself are seen.
class ImageMethods : public testing::Test {
protected:
    void SetUp() override {
        System::get().workingDirectory = platform::workingDirectory();
        level = newBoundLevel();
        ASSERT_TRUE(run("level.add('m', 'mesh') level.add('grass', 'hair')"));
        texturetest::writePicture("map.bmp", 2, 2, {200, 100, 50});
        messages.mark();
    }
    void TearDown() override { dropLevel(level); }

    Level* level = nullptr;
    ScriptMessageMark messages;
};

TEST_F(ImageMethods, HairMapsAreReadAtOnce) {
    ASSERT_TRUE(run("obj.grass:loadWindMap('map.bmp') obj.grass:loadDensityMap('map.bmp')"));
    EXPECT_TRUE(messages.since().empty());
    const Hair& hair = *level->hairMap.get("grass");
    for (const HairMap* map : {&hair.windMap, &hair.densityMap}) {
        EXPECT_EQ(map->width, 2);
        EXPECT_EQ(map->height, 2);
        // The picture has three bytes per pixel, 12 in all, but the map keeps one per pixel: 2 x 2
        // = 4.
        EXPECT_EQ(map->bytes.size(), 4u);
    }
}

TEST_F(ImageMethods, LightmapWaitsForAGlContext) {
    ASSERT_TRUE(run("obj.m:lightmap('map.bmp')"));
    EXPECT_TRUE(messages.since().empty());
    ASSERT_EQ(level->lightmaps.size(), 1u);
    // The call only records the file. The mesh already points at entry 0, so the list must keep
    // that entry in place until the upload.
    EXPECT_TRUE(level->lightmaps[0].fileReference);
    EXPECT_FALSE(level->lightmaps[0].isUploaded());
    EXPECT_EQ(level->polyMeshMap.get("m")->lightmapIndex, 0);
}

// Named pipes without a writer, as a file name can hold. A reader that opens one waits for a
// writer: after two seconds the watch opens the writing end, which releases the reader with
// an empty read, so that the test fails instead of hanging.
class PipeWatch {
public:
    explicit PipeWatch(std::vector<std::string> names) : pipes(std::move(names)) {
        // After the first failure the && skips the remaining names, so the test must check created
        // before it relies on the pipes.
        for (const std::string& name : pipes) created = created && mkfifo(name.c_str(), 0600) == 0;
        // Started in the body, once the names and created are settled, because the thread reads
        // the names without a lock.
        watch = std::thread([this] {
            // The two seconds run from construction and are shared by all reads. Once they have
            // passed, each round of 10 ms frees whichever reader is waiting then.
            const auto patience = std::chrono::steady_clock::now() + std::chrono::seconds(2);
            while (!finished) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                if (std::chrono::steady_clock::now() < patience) continue;
                for (const std::string& name : pipes) {
                    // Without O_NONBLOCK this open would itself wait for a reader, and the watch
                    // would hang along with the test.
                    const int fd = open(name.c_str(), O_WRONLY | O_NONBLOCK);  // fails while no reader waits
                    if (fd < 0) continue;
                    // Set before the close, since the close is what gives the reader its end of
                    // file. The test thread can then not finish that read before the flag is up.
                    released = true;
                    close(fd);
                }
            }
        });
    }
    // The order matters: the thread ends only once it sees finished, it must be joined before its
    // member is destroyed, and it uses the pipes until then, so they are unlinked last.
    ~PipeWatch() {
        finished = true;
        watch.join();
        for (const std::string& name : pipes) unlink(name.c_str());
    }

    bool created = true;
    // Written by the watch and read by the test, hence atomic. The plain created above is final
    // before the thread starts.
    std::atomic<bool> released{false};

private:
    std::vector<std::string> pipes;
    std::atomic<bool> finished{false};
    std::thread watch;
};

TEST_F(ImageMethods, ANamedPipeFailsAsAMissingFileWithoutBlocking) {
    PipeWatch pipes({"pipe.bmp", "pipe.tga", "pipe.jpg", "pipe.qzf"});
    ASSERT_TRUE(pipes.created);

    EXPECT_FALSE(bmpLoader.loadFile(Path("pipe.bmp")).loaded);
    EXPECT_FALSE(bmpLoader.loadInfo(Path("pipe.bmp")).loaded);
    EXPECT_EQ(tgaLoader.loadFile(Path("pipe.tga")).error, "File doesn't exist: a named pipe, not a file");
    EXPECT_EQ(tgaLoader.loadInfo(Path("pipe.tga")).error, "File doesn't exist: a named pipe, not a file");
    // The JPEG reader names the absolute path in its message, so the expected text is built from
    // the working directory of the run.
    const std::string unopened = "can't open " + Path("pipe.jpg").absolute() + ": a named pipe, not a file";
    EXPECT_EQ(jpgLoader.loadFile(Path("pipe.jpg")).error, unopened);
    EXPECT_EQ(jpgLoader.loadInfo(Path("pipe.jpg")).error, unopened);

    const struct {
        const char* call;
        const char* message;
    } calls[] = {
        {"obj.grass:loadWindMap('pipe.bmp')", "error loading windmap: a named pipe, not a file"},
        {"obj.grass:loadDensityMap('pipe.tga')", "error loading densitymap: a named pipe, not a file"},
    };
    for (const auto& c : calls) {
        messages.mark();
        ASSERT_TRUE(run(c.call));
        EXPECT_EQ(messages.since(), std::vector<std::string>{c.message}) << c.call;
    }

    auto* material = static_cast<Material*>(addObject(*level, "stone", "material").object);
    ASSERT_NE(material, nullptr);
    messages.mark();
    EXPECT_FALSE(addMaterialTexture(*material, "diffuse", Path("pipe.jpg")));
    EXPECT_EQ(messages.since(), std::vector<std::string>{
                                    "Material::addTexture error, file 'pipe.jpg' not found! (a named pipe, not a file)"});

    Font font;
    font.path = Path("pipe.qzf");
    EXPECT_FALSE(font.update());
    EXPECT_TRUE(Logs::channel(LogChannel::Text).getLines().back().ends_with(
        "Error loading file 'pipe.qzf', a named pipe, not a file"));

    // Checked after all the readers have run. A reader that did block would be freed with an empty
    // read and might still fail as expected above, so only this flag tells the two apart.
    EXPECT_FALSE(pipes.released) << "a reader opened a named pipe and waited for a writer";
}

}  // namespace
