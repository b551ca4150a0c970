// The translation unit that the tests' precompiled headers are built with; an executable, so that
// the headers are compiled as position-independent executable code like every test's.
int main() { return 0; }
