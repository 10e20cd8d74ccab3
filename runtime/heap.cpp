// heap.cpp: the main heap and the module instance; heap.h creates and
// destroys the heap. Uses no module.
#include "runtime/heap.h"

HANDLE main_heap;
HINSTANCE program_instance;
