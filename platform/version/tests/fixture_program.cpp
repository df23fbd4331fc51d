// A program that does nothing; its version facts (or their absence) are what the tests read.
int main() { return 0; }
