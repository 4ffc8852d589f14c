// The exchange engine's STEP and IGES translators register their controllers
// and editors once per process and never free them, and its STEP writer
// loses the coordinates of each direction it writes; the leak checker is
// told to pass over those allocations (the ones made by the engine's own
// allocator have stacks that end there, the engine being built without frame
// pointers).

extern "C" const char* __lsan_default_suppressions();

extern "C" const char* __lsan_default_suppressions() {
    return "leak:Standard_MMgrRaw::Allocate\n"
           "leak:Standard_MMgrRaw::Reallocate\n"
           "leak:IFSelect_Editor::IFSelect_Editor\n"
           "leak:GeomToStep_MakeDirection::GeomToStep_MakeDirection\n";
}
