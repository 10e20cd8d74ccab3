// unhandled.h: the last stop of an exception that nothing in the process
// handles, raised on any thread: in a callback that a DLL which failed to
// load left registered, in a thread a called function started, in the
// system's own code. It never reaches the system's debugger or crash box:
// the tool ends with the exception's code as its exit code. While the
// dialogue still waits for its final Enter, with the console open, it first
// prints "Error, exception XXXXXXXX! Press enter to quit" on a row of its own
// and waits for Enter. Uses the public headers of the console and strings
// modules and the texts.
#pragma once

// Takes the process's unhandled exceptions from here on; the calling thread
// is the dialogue's. Call first of all, on the main thread.
void unhandled_start(void);
// The dialogue has read its final Enter (or ended without one): from here on
// an unhandled exception ends the process at once, using nothing of the
// runtime, which is being released.
void unhandled_final_enter(void);
