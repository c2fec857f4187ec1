/*
 * Carries a run from the command line to its last closed window: probe a graphics context, read
 * the arguments, load the level, bind the script tables and load the user script, then open
 * windows while keepRunning is set. Start-up is split by the GL context: initScripts runs once,
 * before the engine's window exists, while initializeEngine runs again in each window pass. Stages
 * fail by returning false or by throwing into runStage. The steps share the settings, glWindow,
 * keepRunning, createFullScreen and one window class, which WinMain unregisters on each way out.
 */
#include "app/WinMain.h"

#include <GL/gl.h>

#include <algorithm>

#include "app/Frame.h"
#include "app/WindowProc.h"
#include "core/EngineSettings.h"
#include "core/GLWindow.h"
#include "core/Logger.h"
#include "core/Path.h"
#include "core/Profiler.h"
#include "core/ReportError.h"
#include "core/ScriptMessages.h"
#include "core/System.h"
#include "core/TextUtils.h"
#include "input/Keyboard.h"
#include "input/Mouse.h"
#include "kinds/MaterialTable.h"
#include "levelfile/LevelLoad.h"
#include "levelfile/LevelTables.h"
#include "media/Audio.h"
#include "platform/Events.h"
#include "platform/FileSystem.h"
#include "platform/Memory.h"
#include "platform/MessageBox.h"
#include "platform/Window.h"
#include "app/AppRenderState.h"
#include "render/device/Extensions.h"
#include "render/device/GlTable.h"
#include "render/device/Hardware.h"
#include "render/device/ShaderManager.h"
#include "render/effects/Effects.h"
#include "render/effects/Reflection.h"
#include "render/effects/Water.h"
#include "render/images/ImageTools.h"
#include "render/images/Textures.h"
#include "render/passes/CursorPicture.h"
#include "render/passes/SceneDraw.h"
#include "scene/Animation.h"
#include "scene/Level.h"
#include "scene/Physics.h"
#include "scene/SceneGraph.h"
#include "scene/ViewerCamera.h"
#include "script/EngineTable.h"
#include "script/Md5Functions.h"
#include "script/OsTable.h"
#include "script/Script.h"
#include "ui/FontManager.h"
#include "ui/VideoPanel.h"

// WinMain points glWindow.title into this string, so assigning to it later can leave that pointer
// dangling until c_str() is taken again.
std::string windowTitle;

// Returns the start file, which counts only as the argument at index 1: {"player", "a.qzl", "-w",
// "800"} gives "a.qzl", width 800 and halfWidth 400. With {"player", "-w", "800", "a.qzl"} the
// file is passed over and the result is empty, which WinMain treats as no file set.
std::string applyArguments(const std::vector<std::string>& arguments, EngineSettings& settings) {
    std::string startFile;
    // A pending flag makes the next argument that is not an option the value. With both set the
    // height is served first: "-w -h 600 800" gives height 600 and width 800.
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
            settings.halfHeight = settings.height / 2;
            heightPending = false;
        } else if (widthPending) {
            settings.width = stringToInt(argument);
            settings.halfWidth = settings.width / 2;
            widthPending = false;
        } else if (i == 1) {
            startFile = argument;
        }
    }
    return startFile;
}

namespace {

// Text for the messages only. classifyStartFile compares against its own list of endings, so a new
// kind has to be added in both places.
const char* const scriptKinds = ".lua/.luc/.qzs";

}  // namespace

// Call it after classifyStartFile, whose two paths it reads: both still empty means that the
// ending was not recognised. An empty result lets the start go on; it does not say that the file
// exists, which shows only when the file is loaded.
std::string startFileError(const std::string& startFile, const EngineSettings& settings) {
    const std::string accepted = std::string(" (.qzl level, ") + scriptKinds + " script)";
    // Tested first because a folder named "maps.qzl" has a level's ending and would pass the test
    // of the paths below.
    if (platform::folderExists(platform::resolveForReading(startFile)))
        return "cannot start " + startFile + ": it is a folder, not a file the player accepts" + accepted;
    if (settings.levelPath.empty() && settings.scriptPath.empty())
        return "cannot start " + startFile + ": not a kind of file the player accepts" + accepted;
    return "";
}

// Compares just the last three characters, case included and without asking for a dot: "a.qzl"
// sets levelPath, "a.lua" sets scriptPath, and "A.QZL" sets neither, which startFileError then
// reports.
void classifyStartFile(const std::string& startFile, EngineSettings& settings) {
    // For a shorter name size() - 3 would wrap round to a huge position and substr would throw.
    if (startFile.size() < 3) return;
    const std::string ending = startFile.substr(startFile.size() - 3);
    if (ending == "qzl") {
        settings.levelPath = startFile;
    } else if (ending == "qzs" || ending == "lua" || ending == "luc") {
        settings.scriptPath = startFile;
    }
}

namespace {

// A failed start shows one box, the first: a step failing because a step below it failed
// and reported already (since `reportedBefore`) goes to the log and the standard error only.
void reportFollowingFailure(const std::string& text, size_t reportedBefore) {
    if (errorsReported() != reportedBefore)
        reportErrorWithoutBox(text);
    else
        reportError(text);
}

struct RegistrarStep {
    std::function<bool()> registrar;  // false: the start-up stops
    const char* successLine;  // null: the step logs nothing
    const char* failureText;
};

// The step of a registrar that cannot fail.
std::function<bool()> cannotFail(void (*registrar)()) {
    // Captures the function pointer by value, since the returned closure is used after this call
    // has ended.
    return [registrar] {
        registrar();
        return true;
    };
}

// Needs the Level that WinMain makes current before the scripts start; without one the step fails
// instead of dereferencing null.
bool registerLevel() {
    return currentLevel != nullptr && bindLevelTables(*currentLevel, false);
}

}  // namespace

// Registers the tables, then loads the user script when there is one. The script's main() is not
// called here: that waits for initializeEngine, when a GL context is current.
bool initScriptLibraries(AppRenderState& render) {
    Logger& log = Logs::instance();
    log.write("START SCRIPT INIT");

    // Run from top to bottom, and the first false ends the start-up. Only registerLevel can return
    // false; the other entries return true after registering. The lambdas hold `render` by
    // reference, which is enough because the array does not outlive this call.
    const RegistrarStep steps[] = {
        {cannotFail(registerEngineTable), "engine init success", "error: could not init engine"},
        {registerLevel, "level init success", "script error: could not init level"},
        {[&render] {
             registerWaterTable(render.water);
             return true;
         }, "water init success",
         "water script error: init error"},
        {cannotFail(Audio::registerScript), "audio init success", "audio script error: init error"},
        {[&render] {
             registerShaderTable(render.shaders);
             // Programs a script compiles for a video panel, and the load progress's 2D
             // draw, use the frame's manager.
             setVideoPanelShaders(render.shaders);
             setLoadProgressLayer(render.layer2d);
             return true;
         }, "shader init success", "shader script error: init error"},
        {cannotFail(registerMouseTable), "mouse init success", "mouse script error: init error"},
        {cannotFail(registerTextureTable), "textureLibrary init success", "textureLibrary script error: init error"},
        {cannotFail(registerKeyboardTable), "keyboard init success", "keyboard script error: init error"},
        {[&render] {
             registerHardwareTables(render.hardware);
             return true;
         }, "hardware init success", "hardware script error: init error"},
        {cannotFail(registerSceneGraphTable), "scene graph init success", "scene graph script error: init error"},
        {cannotFail(FontManager::registerScript), "text init success", "text script error: init error"},
        {cannotFail(registerAnimationTable), "animation init success", "animation script error: init error"},
        {cannotFail(registerMaterialTable), "material init success", "material script error: init error"},
        {cannotFail(registerGlTable), "LuaGl init success", "LuaGl script error: init error"},
        {cannotFail(registerOsTable), nullptr, "os script error: init error"},
        {cannotFail(registerImageToolsTable), "image tools init success", "image tools script error: init error"},
        {cannotFail(registerMd5Functions), "md5 init success", "md5 script error: init error"},
    };
    for (const RegistrarStep& step : steps) {
        if (!step.registrar()) {
            reportError(step.failureText);
            return false;
        }
        if (step.successLine != nullptr) log.write(step.successLine);
    }

    // A level start file without a script runs as a viewer: the tables are there for the
    // level's own script functions, and no user script is loaded.
    if (engineSettings->scriptPath.empty()) {
        if (!engineSettings->levelPath.empty()) return true;
        // WinMain has already turned away a start file of neither kind, so this is met only by a
        // caller that did not check with startFileError.
        reportError("no user script to run");
        reportErrorWithoutBox("script error: init error");
        return false;
    }
    // Counted right before the load, so that an error reported earlier in the run does not keep
    // this failure from getting its box.
    const size_t reportedBefore = errorsReported();
    if (!Script::instance().loadFile(Path(engineSettings->scriptPath))) {
        reportFollowingFailure("script error: init error", reportedBefore);
        return false;
    }
    log.write("user script load success");
    return true;
}

// Applies the one-box rule a level higher. When loading the script reports an error itself, that
// error has the box, and "script error: init error" and then "script init error" follow it without
// one.
bool initScripts(AppRenderState& render) {
    const size_t reportedBefore = errorsReported();
    if (!initScriptLibraries(render)) {
        reportFollowingFailure("script init error", reportedBefore);
        return false;
    }
    Logs::instance().write("script init success");
    // Called again at the end of initializeEngine, after detect() and main() have run.
    render.hardware.applyMinimumHardwareDebug();
    return true;
}

namespace {

// GL state belongs to a context, so each window pass has to set it again. Of these settings
// renderFrame renews only the culling; the rest hold until a pass changes them.
void setFixedGlState(GlRecord& gl) {
    glGetIntegerv(GL_MAX_LIGHTS, &maxLights);
    glClearColor(0.0f, 0.0f, 0.0f, 0.5f);
    glClearDepth(1.0);
    // Less-or-equal lets a later pass draw again at the depth an earlier one left; plain less
    // would reject those pixels.
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_DEPTH_TEST);
    glShadeModel(GL_SMOOTH);
    glEnable(GL_LIGHTING);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    glEnable(GL_BLEND);
    // Ordinary transparency: a source alpha of 0.25 gives a quarter of the new colour and three
    // quarters of what was there.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // Culling goes through the record instead of plain GL calls, so that the record and the
    // context agree.
    gl.cullFaces(true);
    gl.cullFace(GL_BACK);
}

}  // namespace

// Needs the new window's context to be current. It runs once for each window pass, so a
// full-screen toggle calls the user script's main() again. On false, runWindowLoop destroys the
// window and the run's status becomes 1.
bool initializeEngine(GLWindow&, AppRenderState& render) {
    Logger& log = Logs::instance();
    log.write("START INITIALIZE");
    // Each window pass makes a new context.
    render.shaders.gl.newContext();
    // Comes after newContext(), because it already sets the culling through the record.
    setFixedGlState(render.shaders.gl);

    // Checked before the glActiveTexture call below, which needs multitexturing.
    if (!glExtensionFlags.multitexture) {
        reportError("Gl Multitexture required!");
        return false;
    }
    render.hardware.detect();
    log.write("hardware init success");
    // Unit 0 is selected first because enabling GL_TEXTURE_2D acts on the active texture unit
    // only.
    glActiveTexture(GL_TEXTURE0);
    glEnable(GL_TEXTURE_2D);
    log.write("text init success");
    // A level start file loaded before the context existed: its textures upload now.
    for (Level* level : levels) uploadWaitingTextures(*level);

    // A failure here does not stop the start: it is logged, hardware.audio becomes false and the
    // run goes on.
    if (Audio::init(render.hardware)) {
        log.write("audio init success");
        render.hardware.audio = true;
    } else {
        Logs::channel(LogChannel::Audio).write("audio error: init error");
        // Also where the audio step's success would stand: the script start-up's "audio init
        // success" only says that the audio table was made.
        log.write("audio error: init error");
        render.hardware.audio = false;
    }

    initPhysics();
    log.write("physics init success");
    initWater(render.water, render.shaders);
    log.write("water init success");
    initReflection(render.reflection, render.shaders);
    log.write("reflective Objects init success");
    initGlow(render.effects, render.shaders);
    log.write("glow init success");
    initBlur(render.effects, render.shaders);
    log.write("blur init success");
    loadBuiltinShaders(render.shaders);
    log.write("draw init success");
    // A level viewer has no user script, so no main() to call. The box of a failed main()
    // names the script error that stopped it.
    if (!engineSettings->scriptPath.empty()) {
        const ScriptMessages& messages = ScriptMessages::instance();
        // lastError() may hold an older message, so it is quoted only if the count grew during
        // main(); otherwise the detail stays empty.
        const size_t errorsBefore = messages.errorCount();
        if (!Script::instance().doString("main()")) {
            reportError("script error: error calling main function",
                        messages.errorCount() != errorsBefore ? messages.lastError() : std::string());
            return false;
        }
        log.write("user script run success");
    }

    render.hardware.applyMinimumHardwareDebug();
    log.write("END INITIALIZE:SUCCESS");
    return true;
}

namespace {

// The class of every window of the run; registered by the probe, unregistered at the end.
WindowClassRecord windowClass;

// The probe window is never shown and its size must not reach the settings.
int64_t probeWindowProcedure(platform::NativeWindow*, uint32_t, uint64_t, int64_t) {
    return 0;
}

}  // namespace

// Opens a throwaway window with a GL context to load the extensions and test for multitexturing
// before the engine's own window exists. On success the window and context are kept in
// probeWindow; on failure both are destroyed here. There is no return between swapping the window
// procedure and putting it back, so both outcomes restore it.
bool probeGraphicsCard(Hardware& hardware) {
    if (!registerWindowClass(windowClass)) {
        platform::showWarningBox("Error", "Error Registering Window Class!");
        return false;
    }

    GLWindow probe;
    probe.classRecord = &windowClass;
    probe.title = "t";
    probe.width = 640;
    probe.height = 480;
    probe.bitsPerPixel = 24;
    probe.fullScreen = false;

    platform::PixelFormat format;
    format.colourBits = probe.bitsPerPixel;
    format.depthBits = 16;
    format.doubleBuffer = true;

    const platform::WindowProcedure procedure = platform::windowProcedure();
    platform::setWindowProcedure(probeWindowProcedure);

    // Each step needs the handle from the one before, so the first failure ends the chain and
    // names itself. The assignments inside the conditions leave in `probe` just what was created,
    // and the clean-up below goes by that.
    const char* failure = nullptr;
    probe.hWnd = platform::createWindow(probe.title, 0, 0, probe.width, probe.height,
                                        platform::WindowStyle::Overlapped, false, false, format,
                                        &probe);
    if (probe.hWnd == nullptr) {
        failure = "window creation failed";
    } else if ((probe.hDC = platform::windowDeviceContext(probe.hWnd)) == nullptr) {
        failure = "failed getting device context";
    } else if ((probe.hRC = platform::createGLContext(probe.hWnd)) == nullptr) {
        failure = "failed getting rendering context";
    } else if (!platform::makeContextCurrent(probe.hWnd, probe.hRC)) {
        failure = "failed makeing rendering context the current context";
    } else if (!platform::currentContextMatches(format)) {
        failure = "failed chooseing rendering context";
    }

    bool result = false;
    if (failure != nullptr) {
        Logs::instance().write(failure);
    } else {
        // Reads from the current context, so it runs only when the whole chain has succeeded.
        loadExtensions(hardware);
        if (glExtensionFlags.multitexture) {
            result = true;
        } else {
            reportError(
                "Error, your graphics card does not support multitexturing, so this program "
                "can't run.");
        }
    }

    if (result) {
        // Kept for the engine's window to take: no GL call reaches it until then.
        platform::makeNoContextCurrent();
        glExtensionFlags.extensions = nullptr;
        probeWindow.hWnd = probe.hWnd;
        probeWindow.hRC = probe.hRC;
        // Ownership has passed to probeWindow. With these two null, the clean-up below skips the
        // window and the context.
        probe.hWnd = nullptr;
        probe.hRC = nullptr;
    }
    if (probe.hRC != nullptr) {
        // The context is released before it is deleted, and deleted before its window goes.
        platform::makeNoContextCurrent();
        platform::deleteGLContext(probe.hRC);
        // The extension text belonged to the probe's context.
        glExtensionFlags.extensions = nullptr;
    }
    if (probe.hWnd != nullptr) {
        // Messages still queued for the probe would otherwise outlast its window.
        platform::discardPostedMessages(probe.hWnd);
        platform::destroyWindow(probe.hWnd);
    }
    probe.hWnd = nullptr;
    probe.hDC = nullptr;
    probe.hRC = nullptr;
    platform::setWindowProcedure(procedure);
    return result;
}

// True means only that the stage did not throw. A stage that can also fail quietly sets a flag of
// its caller's, such as `loaded`, `scripted` or `started`, and the caller has to test both.
bool runStage(const std::function<void()>& stage) {
    try {
        stage();
        return true;
    } catch (const std::exception& failure) {
        reportError(std::string("engine error: ") + failure.what());
    } catch (...) {
        reportError("engine error: unknown exception");
    }
    return false;
}

// Returns only on a quit message. Each turn handles one event or draws one frame, and events go
// first: with three waiting, three turns dispatch them and the fourth draws.
void pumpMessages(AppRenderState& render) {
    platform::WindowEvent event;
    platform::FrameHeapWatch heap;
    for (;;) {
        profiler.start("os");
        if (platform::peekEvent(event)) {
            if (event.message == platform::MessageQuit) return;
            platform::dispatchEvent(event);
            continue;
        }
        if (!glWindow.visible) {
            // Minimised: no frames until something happens.
            platform::waitEvent(event);
            if (event.message == platform::MessageQuit) return;
            platform::dispatchEvent(event);
            continue;
        }
        profiler.stop("os", false);
        updateFrame();
        renderFrame(render);
        profiler.start("swap");
        // Follows renderFrame, which may save the picture from the back buffer; after a swap the
        // contents of that buffer are no longer defined.
        platform::swapBuffers(glWindow.hWnd);
        profiler.stop("swap", false);
        heap.frameEnded();
    }
}

namespace {

// Window passes until the window is closed; a full-screen toggle ends a pass with
// keepRunning still set. The exit status: 1 when a window or an engine start failed.
int runWindowLoop(AppRenderState& render) {
    int status = 0;
    while (keepRunning) {
        // Read again in each pass, so a change of createFullScreen takes effect with the next
        // window.
        glWindow.fullScreen = createFullScreen;
        if (!createGLWindow(glWindow)) {
            platform::showWarningBox("Error", "Error Creating OpenGL Window");
            keepRunning = false;
            status = 1;
            break;
        }
        // Separates the three ways a pass can end: the stage threw (`ran` is false), the engine
        // did not start (`ran` is true, `started` is false), or frames were played until a quit
        // message.
        bool started = false;
        const bool ran = runStage([&] {
            started = initializeEngine(glWindow, render);
            if (!started) return;
            // Done once the start-up's allocations are over and before the first frame.
            platform::releaseFreeHeap();
            platform::prepareHeapForFrames();
            mouse.takeCursorAsStart();
            pumpMessages(render);
        });
        // An exception ends the run at once, without another window. runStage has already reported
        // it.
        if (!ran) {
            destroyGLWindow(glWindow);
            keepRunning = false;
            return 1;
        }
        if (!started) {
            Logs::instance().write("initialize unsuccessful!");
            requestQuit(glWindow);
            destroyGLWindow(glWindow);
            status = 1;
            continue;
        }
        destroyGLWindow(glWindow);
    }
    return status;
}

}  // namespace

int WinMain(const std::vector<std::string>& arguments) {
    // Never freed: it outlives every user of the settings.
    engineSettings = new EngineSettings();
    // The script tables bind its fields by address: it lasts as long as the process.
    static AppRenderState render{hardware};
    // Bound before any level loads. The address stays good because `render` is static.
    bindImageStore(&render.images);
    render.scene.submitInParts = true;  // every frame is shown
    Logger& log = Logs::instance();
    log.write("start engine");

    if (!probeGraphicsCard(render.hardware)) {
        unregisterWindowClass(windowClass);
        return 1;
    }

    System& system = System::get();
    system.executableFile = platform::executablePath();
    std::string directory = system.executableFile;
    // Cuts the file name but keeps the separator: "/opt/player/run" becomes "/opt/player/". A path
    // without a separator becomes empty.
    while (!directory.empty() && directory.back() != '\\' && directory.back() != '/') {
        directory.pop_back();
    }
    system.executableDirectory = directory;
    log.writeString("executableFile:" + system.executableFile);
    log.writeString("executableDirectory:" + system.executableDirectory);
    system.workingDirectory = platform::workingDirectory();
    log.writeString("workingDirectory:" + system.workingDirectory);

    readDesktopMode();
    EngineSettings& settings = *engineSettings;
    // Set before the arguments are read, since --fullscreen clears it and a later default would
    // undo that.
    settings.windowed = true;

    const std::string startFile = applyArguments(arguments, settings);
    if (startFile.empty()) {
        reportError("No Level or script file Set!");
        unregisterWindowClass(windowClass);
        return 1;
    }
    classifyStartFile(startFile, settings);
    // Stopped here: later steps would fail on it with a message naming neither the file
    // nor the reason.
    if (const std::string error = startFileError(startFile, settings); !error.empty()) {
        reportError(error);
        unregisterWindowClass(windowClass);
        return 1;
    }

    // Never freed, like every Level still listed at the end.
    Level* level = new Level;
    // A script start needs a current Level too, though nothing is loaded into it: registerLevel
    // fails on null and would stop the script start-up.
    currentLevel = level;
    levels.push_back(level);
    bool loaded = true;
    std::string reason;
    const size_t reportedBefore = errorsReported();
    // A script start skips the load by the first test. Otherwise the load fails if it threw, which
    // makes runStage false, or if it returned false, which `loaded` keeps.
    if (!settings.levelPath.empty() &&
        !(runStage([&] { loaded = loadLevel(*level, Path(settings.levelPath), &reason); }) && loaded)) {
        const std::string message = "Error: could not load level '" + settings.levelPath + "'";
        const std::string withReason = reason.empty() ? message : message + ": " + reason;
        // When the load, or runStage for an exception, has reported an error already, this message
        // follows without a box of its own.
        if (errorsReported() != reportedBefore) {
            reportErrorWithoutBox(withReason);
        } else {
            reportErrorOnTerminal(message, reason);
        }
        unregisterWindowClass(windowClass);
        return 1;
    }

    bool scripted = false;
    if (!runStage([&] { scripted = initScripts(render); }) || !scripted) {
        log.write("initialize unsuccessful!");
        unregisterWindowClass(windowClass);
        return 1;
    }

    windowTitle = settings.title;
    // The requested values are copied only now, after initScripts, so changes made to them while
    // the scripts loaded shape the first window.
    settings.width = settings.requestedWidth;
    settings.height = settings.requestedHeight;
    settings.bitDepth = settings.requestedBitDepth;
    settings.windowed = settings.requestedWindowed;

    glWindow = GLWindow{};
    glWindow.classRecord = &windowClass;
    // Taken after windowTitle got its final text, because the assignment could have moved the
    // characters.
    glWindow.title = windowTitle.c_str();
    glWindow.width = settings.width;
    glWindow.height = settings.height;
    glWindow.bitsPerPixel = settings.bitDepth;
    glWindow.fullScreen = !settings.windowed;

    // A level viewed without a script: nothing else places its camera.
    if (settings.scriptPath.empty()) {
        // At 1024 x 768 without widescreen the ratio is 1.333. The height counts as at least 1, so
        // a height of 0 does not divide by zero.
        const float aspect = settings.widescreenOn ? settings.widescreenRatio
                                                   : float(settings.width) / float(std::max(settings.height, 1));
        startViewerCamera(*level, aspect);
    }

    hideCursor();
    // Both are set before the loop starts: its test reads keepRunning, and its first pass copies
    // createFullScreen back into glWindow.
    keepRunning = true;
    createFullScreen = glWindow.fullScreen;

    const int status = runWindowLoop(render);
    // The class goes last, after the loop has destroyed the windows made from it.
    unregisterWindowClass(windowClass);
    return status;
}
