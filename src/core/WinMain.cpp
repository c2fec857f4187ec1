/*
 * Takes the engine from its command line to a running user script. applyArguments and
 * classifyStartFile fill the settings, initScripts registers the script tables and loads the
 * script file, and initializeEngine sets up OpenGL and the subsystems. The last step of
 * initializeEngine calls main() in the shared Script, so the script file has to be loaded before
 * then. Both init functions stop at the first failed step and return false; only audio may fail
 * without ending the start.
 */
#include "core/WinMain.h"

#include <GL/gl.h>

#include "core/EngineSettings.h"
#include "core/Logger.h"
#include "core/Path.h"
#include "core/System.h"
#include "core/TextUtils.h"
#include "media/Audio.h"
#include "render/Effects.h"
#include "render/Extensions.h"
#include "render/GlTable.h"
#include "render/Hardware.h"
#include "render/ImageTools.h"
#include "render/Reflection.h"
#include "render/SceneDraw.h"
#include "render/ShaderManager.h"
#include "render/Textures.h"
#include "render/Water.h"
#include "scene/Animation.h"
#include "scene/Level.h"
#include "scene/MaterialTable.h"
#include "scene/Physics.h"
#include "scene/SceneGraph.h"
#include "script/Script.h"
#include "ui/FontManager.h"

bool keepRunning = false;
bool createFullScreen = false;
std::string windowTitle;

// An option only notes that its value is pending, and the next argument that is not itself an
// option supplies it. So "-w 800 -h 600" sets both sizes, and in "-w -h 600 800" the height takes
// 600 first because it is tested first, leaving 800 for the width. Returns an empty text when no
// start file is found.
std::string applyArguments(const std::vector<std::string>& arguments, EngineSettings& settings) {
    std::string startFile;
    bool widthPending = false;
    bool heightPending = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "-w") {
            widthPending = true;
        } else if (argument == "-h") {
            heightPending = true;
        } else if (argument == "--fullscreen") {
            settings.windowed = false;
        } else if (heightPending) {
            settings.height = stringToInt(argument);
            // The halves are stored beside the sizes and must change with them. Integer division
            // drops the remainder: 601 gives 300.
            settings.halfHeight = settings.height / 2;
            heightPending = false;
        } else if (widthPending) {
            settings.width = stringToInt(argument);
            settings.halfWidth = settings.width / 2;
            widthPending = false;
        } else if (i == 1) {
            // Only index 1 can name the start file, and only when it is neither an option nor an
            // awaited value. In "program game.lua -w 800" that is game.lua; other unmatched
            // arguments are ignored.
            startFile = argument;
        }
    }
    return startFile;
}

void classifyStartFile(const std::string& startFile, EngineSettings& settings) {
    // For a shorter text the subtraction below would wrap around and substr would throw.
    if (startFile.size() < 3) return;
    // The last three bytes decide, without asking for a dot and with case counting: "a.lua" sets
    // the script path, "a.LUA" sets nothing. A file with another ending leaves both paths as they
    // were.
    const std::string ending = startFile.substr(startFile.size() - 3);
    if (ending == "qzl") {
        settings.levelPath = startFile;
    } else if (ending == "qzs" || ending == "lua" || ending == "luc") {
        settings.scriptPath = startFile;
    }
}

namespace {

// One row of the registration table: a plain function that returns true on success, and the texts
// for either outcome.
struct RegistrarStep {
    bool (*registrar)();
    const char* successLine;  // null: the step logs nothing
    const char* failureText;
};

bool registerLevel() {
    // Wraps the member call so that it fits the table's plain function pointer. Without a current
    // level it fails, so the level must exist before initScriptLibraries runs.
    return currentLevel != nullptr && currentLevel->bindScript(false);
}

}  // namespace

// Declared by the engine, keyboard, mouse, os and md5 tables.
bool registerEngineTable();
bool registerMouseTable();
bool registerKeyboardTable();
bool registerOsTable();
bool registerMd5Functions();

bool initScriptLibraries() {
    Logger& log = Logs::instance();
    log.write("START SCRIPT INIT");

    // The rows run from top to bottom, and a new script table needs its own row here.
    static const RegistrarStep steps[] = {
        {registerEngineTable, "engine init success", "error: could not init engine"},
        {registerLevel, "level init success", "script error: could not init level"},
        {registerWaterTable, "water init success", "water script error: init error"},
        {Audio::registerScript, "audio init success", "audio script error: init error"},
        {registerShaderTable, "shader init success", "shader script error: init error"},
        {registerMouseTable, "mouse init success", "mouse script error: init error"},
        {registerTextureTable, "textureLibrary init success", "textureLibrary script error: init error"},
        {registerKeyboardTable, "keyboard init success", "keyboard script error: init error"},
        {registerHardwareTables, "hardware init success", "hardware script error: init error"},
        {registerSceneGraphTable, "scene graph init success", "scene graph script error: init error"},
        {FontManager::registerScript, "text init success", "text script error: init error"},
        {registerAnimationTable, "animation init success", "animation script error: init error"},
        {registerMaterialTable, "material init success", "material script error: init error"},
        {registerGlTable, "LuaGl init success", "LuaGl script error: init error"},
        {registerOsTable, nullptr, "os script error: init error"},
        {registerImageToolsTable, "image tools init success", "image tools script error: init error"},
        {registerMd5Functions, "md5 init success", "md5 script error: init error"},
    };
    for (const RegistrarStep& step : steps) {
        if (!step.registrar()) {
            // The first failure ends the loop: later rows are not tried and the user script is not
            // loaded. Tables already registered are not taken back here.
            reportError(step.failureText);
            return false;
        }
        if (step.successLine != nullptr) log.write(step.successLine);
    }

    // Loaded last, when all the tables above are registered. engineSettings must be set by now, as
    // its scriptPath names the file.
    if (!Script::instance().loadFile(Path(engineSettings->scriptPath))) {
        reportError("script error: init error");
        return false;
    }
    log.write("user script load success");
    return true;
}

bool initScripts() {
    if (!initScriptLibraries()) {
        // A failure is reported twice, first by the step that failed and then by this general
        // line.
        reportError("script init error");
        return false;
    }
    Logs::instance().write("script init success");
    Hardware::applyMinimumHardwareDebug();
    return true;
}

namespace {

void setFixedGlState() {
    // Calls into OpenGL need a current context, so the window's context must be ready before this
    // runs.
    glGetIntegerv(GL_MAX_LIGHTS, &maxLights);
    glClearColor(0.0f, 0.0f, 0.0f, 0.5f);
    glClearDepth(1.0);
    // Lets a fragment at the same depth pass, so geometry drawn again in a further pass is not
    // rejected as it would be with GL_LESS.
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_DEPTH_TEST);
    glShadeModel(GL_SMOOTH);
    glEnable(GL_LIGHTING);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    glEnable(GL_BLEND);
    // Ordinary transparency: a source alpha of 0.25 takes a quarter of the new colour and three
    // quarters of the colour already there.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
}

// An engine start-up step: its success line, or the failure reported.
bool step(bool succeeded, const char* successLine, const char* failureText) {
    // The work was already done when the argument was evaluated; this only reports its outcome and
    // passes it on, so calls can be chained.
    if (!succeeded) {
        reportError(failureText);
        return false;
    }
    Logs::instance().write(successLine);
    return true;
}

}  // namespace

bool initializeEngine(GLWindow&) {
    Logger& log = Logs::instance();
    log.write("START INITIALIZE");
    setFixedGlState();

    // Tested before glActiveTexture below, which belongs to multitexturing. The extension flags
    // must have been filled in before this function is called.
    if (!glExtensionFlags.multitexture) {
        reportError("Gl Multitexture required!");
        return false;
    }
    if (!step(Hardware::detect(), "hardware init success", "hardware error: init error")) {
        return false;
    }
    glActiveTexture(GL_TEXTURE0);
    glEnable(GL_TEXTURE_2D);
    log.write("text init success");

    // The one step whose failure does not stop the start: it goes to the audio log, and
    // hardware.audio records the outcome.
    if (Audio::init()) {
        log.write("audio init success");
        hardware.audio = true;
    } else {
        Logs::channel(LogChannel::Audio).write("audio error: init error");
        hardware.audio = false;
    }

    // The || chain stops at the first step that fails, so later initialisers are not even called.
    // main() stands last so that the script runs with physics, water, reflection, glow, blur and
    // the built-in shaders ready.
    if (!step(initPhysics(), "physics init success", "physics error: init error") ||
        !step(initWater(), "water init success", "water error: init error") ||
        !step(initReflection(), "reflective Objects init success",
              "reflective Objects error: init error") ||
        !step(initGlow(), "glow init success", "glow error: init error") ||
        !step(initBlur(), "blur init success", "blur error: init error") ||
        !step(loadBuiltinShaders(), "draw init success", "draw init error") ||
        !step(Script::instance().doString("main()"), "user script run success",
              "script error: error calling main function")) {
        return false;
    }

    // Applied a second time after initScripts did so, now that main() has run.
    Hardware::applyMinimumHardwareDebug();
    log.write("END INITIALIZE:SUCCESS");
    return true;
}
