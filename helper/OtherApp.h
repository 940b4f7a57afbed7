#pragma once

#include "EngineProcessApp.h"

// The application of every child process that is neither the browser nor a
// renderer (zygote, GPU, utility): it changes nothing.
class OtherApp : public EngineProcessApp
{
};
