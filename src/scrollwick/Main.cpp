#include <cstdio>

int main() {
    std::puts("scrollwick: the command line is not built yet");
    return 0;
}
