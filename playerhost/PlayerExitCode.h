#ifndef PLAYEREXITCODE_H
#define PLAYEREXITCODE_H

// Exit codes of kivavp. On Linux a negative code reaches the parent as
// 256 + code (-1 is seen as 255).
enum PlayerExitCode {
    PlayerExit_Terminated = 0,       // asked to end (SIGTERM, SIGINT, SIGHUP)
    PlayerExit_Arguments = -1,       // three or fewer arguments with the program name
    PlayerExit_Names = -2,           // control socket name or memory key not beginning "MP_"
    PlayerExit_SharedMemory = -3,    // the frame segment cannot be created
    PlayerExit_Library = -4,         // libvandil.so or one of its entry points is missing
    PlayerExit_Disconnected = 11,    // the main program dropped the control connection
    PlayerExit_ConnectTimeout = 12,  // no control connection 10,000 ms after the attempt began
    PlayerExit_PlaybackFailed = 13,  // the library ended with an error (its error line is written)
};

#endif // PLAYEREXITCODE_H
