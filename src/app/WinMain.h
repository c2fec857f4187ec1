#pragma once

#include <functional>
#include <string>
#include <vector>

class EngineSettings;
struct GLWindow;
struct Hardware;
struct AppRenderState;

// The window title, copied once from engine.title before the first window.
extern std::string windowTitle;

// The whole run: start-up, window loop, ending. Returns the process exit status: 0 after
// the window was closed, 1 when the start failed or the run ended on an engine error.
int WinMain(const std::vector<std::string>& arguments);

// Applies "-w", "-h" and "--fullscreen" to the current window values and returns the
// start file (argument 1 unless it is an option), or "" when there is none.
std::string applyArguments(const std::vector<std::string>& arguments, EngineSettings& settings);
// Stores the start file as the level path (".qzl") or the script path (".qzs", ".lua",
// ".luc"), by its last three characters compared exactly; any other ending sets neither.
void classifyStartFile(const std::string& startFile, EngineSettings& settings);
// After classifyStartFile: why the player cannot start on the start file (a folder, or an
// ending that is neither kind), naming the file and the accepted kinds; "" when it can.
std::string startFileError(const std::string& startFile, const EngineSettings& settings);

// Runs one stage of the run. An exception that escapes it (a failure no operation
// handled) is reported as "engine error: " and its text, and gives false: the run then
// ends as after a failed start, its window destroyed, with status 1.
bool runStage(const std::function<void()>& stage);

// A hidden window with a GL context: true when the driver offers multitexturing. The
// window and its context are then kept in probeWindow for the engine's window to take. The
// driver's extensions are recorded in `hardware`.
bool probeGraphicsCard(Hardware& hardware);
// The script tables (those of the renderer bound to `render`), then the user script.
bool initScriptLibraries(AppRenderState& render);
bool initScripts(AppRenderState& render);
// The engine start-up in the window's context, ending with the script's main().
bool initializeEngine(GLWindow& window, AppRenderState& render);
// Dispatches waiting messages and runs frames while the window is visible, until the
// quit message; a minimised window waits for messages instead of running frames.
void pumpMessages(AppRenderState& render);
