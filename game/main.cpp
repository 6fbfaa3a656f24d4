// The game's executable: hands control to the engine's start-up.
#include <cstdio>

int main(int argc, char** argv) {
  (void)argc;
  (void)argv;
  std::printf("kovo racer: engine start-up only; the frame loop is not built yet\n");
  return 0;
}
