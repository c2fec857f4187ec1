// Every loader of pictures, fonts, texture libraries, levels and OBJ files says why a file it
// was given could not be opened, in the system's words, in the form it reports its failures
// with: for a name that is missing, a folder, a named pipe, a file without read permission and
// a good file when no descriptor is left. None waits on the pipe.
#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "BoundLevel.h"
#include "FileCauses.h"
#include "LevelFileBuilder.h"
#include "ScriptMessageMark.h"
#include "TextureTestFiles.h"
#include "core/Path.h"
#include "levelfile/LevelLoad.h"
#include "render/images/Bmp.h"
#include "render/images/ImageTools.h"
#include "render/images/Jpg.h"
#include "render/images/TextureLibrary.h"
#include "render/images/Textures.h"
#include "render/images/Tga.h"
#include "render/passes/CursorPicture.h"
#include "scene/Level.h"
#include "script/Script.h"
#include "ui/Font.h"

namespace {

bool run(const std::string& text) { return Script::instance().doString(text); }

class OpenCauses : public testing::Test {
protected:
    void SetUp() override {
        static const bool tables = (registerTextureTable(), registerMouseTable(), registerImageToolsTable(), true);
        (void)tables;
        level = newBoundLevel();
        ASSERT_TRUE(run("level.add('m', 'mesh') level.add('stone', 'material') level.add('grass', 'hair') "
                        "level.add('p', 'panel') level.add('sparks', 'particle') level.add('dust', 'particle2d')"));
    }
    void TearDown() override { dropLevel(level); }

public:
    // What the script messages say since the mark, in one text.
    std::string said() const {
        std::string all;
        for (const std::string& line : messages.since()) all += line + "\n";
        return all;
    }

    Level* level = nullptr;
    ScriptMessageMark messages;
};

// A loader given a file name: the text it says the failure with.
struct Loader {
    const char* name;
    const char* ending;
    std::function<std::string(OpenCauses&, const std::string& file)> load;
};

TEST_F(OpenCauses, EveryLoaderSaysWhyAFileDidNotOpen) {
    const auto script = [](const char* call) {
        return [call](OpenCauses& test, const std::string& file) {
            test.messages.mark(file);
            std::string text = call;
            text.replace(text.find("FILE"), 4, file);
            EXPECT_TRUE(run(text)) << text;
            return test.said();
        };
    };
    const Loader loaders[] = {
        {"BMP", ".bmp", [](OpenCauses&, const std::string& f) { return bmpLoader.loadFile(Path(f)).error; }},
        {"BMP header", ".bmp", [](OpenCauses&, const std::string& f) { return bmpLoader.loadInfo(Path(f)).error; }},
        {"TGA", ".tga", [](OpenCauses&, const std::string& f) { return tgaLoader.loadFile(Path(f)).error; }},
        {"TGA header", ".tga", [](OpenCauses&, const std::string& f) { return tgaLoader.loadInfo(Path(f)).error; }},
        {"JPG", ".jpg", [](OpenCauses&, const std::string& f) { return jpgLoader.loadFile(Path(f)).error; }},
        {"JPG header", ".jpg", [](OpenCauses&, const std::string& f) { return jpgLoader.loadInfo(Path(f)).error; }},
        {"texture.load", ".bmp", script("texture.load('FILE')")},
        {"m:addTexture", ".tga", script("mat.stone:addTexture('diffuse', 'FILE')")},
        {"m:addTexture bump", ".bmp", script("mat.stone:addTexture('bump', 'FILE')")},
        {"p:load", ".jpg", script("obj.p:load('FILE')")},
        {"p:loadMouseover", ".bmp", script("obj.p:loadMouseover('FILE')")},
        {"mouse.load", ".tga", script("mouse.load('FILE')")},
        {"particle load", ".bmp", script("obj.sparks:load('FILE')")},
        {"particle2d load", ".bmp", script("obj.dust:load('FILE')")},
        {"h:loadWindMap", ".bmp", script("obj.grass:loadWindMap('FILE')")},
        {"h:loadDensityMap", ".tga", script("obj.grass:loadDensityMap('FILE')")},
        {"imageTools.bmpAToTga", ".bmp", script("imageTools.bmpAToTga(1, 0, 0, 'FILE', 'out.tga')")},
        {"texture.loadLibrary", ".qzt", script("texture.loadLibrary('FILE')")},
        {"font", ".qzf",
         [](OpenCauses& test, const std::string& f) {
             test.messages.mark(f);
             Font font;
             font.path = Path(f);
             EXPECT_FALSE(font.update());
             return test.said();
         }},
        {"level.load", ".qzl",
         [](OpenCauses& test, const std::string& f) {
             std::string reason;
             EXPECT_FALSE(loadLevel(*test.level, Path(f), &reason));
             return reason;
         }},
        {"OBJ import", ".obj",
         [](OpenCauses& test, const std::string& f) {
             std::string reason;
             EXPECT_FALSE(loadLevel(*test.level, Path(f), &reason));
             return reason;
         }},
    };
    for (const Loader& loader : loaders) {
        for (const filecauses::Cause& cause : filecauses::causes) {
            const std::string file = std::string(cause.name) + "-" + std::to_string(&loader - loaders) + loader.ending;
            filecauses::make(cause, file);
            std::string message, why;
            if (!filecauses::whileHolding(cause, [&] { message = loader.load(*this, file); }, why)) {
                std::cout << "[ SKIPPED  ] " << loader.name << ", " << cause.name << ": " << why << "\n";
                continue;
            }
            EXPECT_NE(message.find(cause.words), std::string::npos)
                << loader.name << " of " << cause.name << " says: " << message;
        }
    }
}

// A level file's picture that is there but cannot be read fails the load with why; one that
// is missing is looked for elsewhere, each place said.
TEST_F(OpenCauses, ALevelSaysWhyEachPictureDidNotOpen) {
    for (const bool lightmap : {false, true}) {
        for (const filecauses::Cause& cause : filecauses::causes) {
            if (cause.kind == filecauses::Kind::NoDescriptor) continue;  // the level file itself would not open
            const std::string picture = std::string("pic-") + cause.name + ".bmp";
            filecauses::make(cause, picture);
            qzl::LevelFile file(2);
            (lightmap ? file.lightmaps : file.textures) = {qzl::Texture::reference(picture, "pic.bmp")};
            file.save("pictures.qzl");
            std::string reason, why;
            filecauses::whileHolding(
                cause, [&] { EXPECT_FALSE(loadLevel(*level, Path("pictures.qzl"), &reason)); }, why);
            if (!why.empty()) continue;
            const std::string words = cause.kind == filecauses::Kind::Missing
                                          ? std::string("similar file doesn't exist:") + Path("pic.bmp").absolute()
                                          : cause.words;
            EXPECT_NE(reason.find(words), std::string::npos)
                << (lightmap ? "lightmap " : "texture ") << cause.name << ": " << reason;
        }
    }
}

}  // namespace
