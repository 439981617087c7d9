// The floor of the whole-process benchmark: a C++ program built with the
// project's own flags that only starts and exits. Whatever a run of TOBRAX
// costs beyond this is the program's own work.
int main() { return 0; }
