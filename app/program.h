#pragma once

namespace rastrix {

// The program's start-up, in order: the engine's measurement units from the screen's
// resolution, the language registry with English and then French, the application title.
// Needs the application object when there is a screen to measure.
void StartUp();

// Frees what StartUp made: the languages and the texts.
void ShutDown();

// The program entry: the application object, start-up, the windows, the event loop.
int RunProgram(int argc, char** argv);

}  // namespace rastrix
