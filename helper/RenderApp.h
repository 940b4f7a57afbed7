#pragma once

#include "EngineProcessApp.h"

// The application of renderer processes. The renderer side of the page query
// bridge (window.cefQuery and window.cefQueryCancel in every frame) is the
// page script that the main program's profile installs; the engine hands it
// to every renderer with each document, so the renderer's command line stays
// as the engine made it.
class RenderApp : public EngineProcessApp
{
};
