#pragma once

// Asked by the main window whether it may close.
class MainCloseEvent
{
public:
    virtual ~MainCloseEvent() = default;
    // True: closing may go on.
    virtual bool tryClose() = 0;
};
