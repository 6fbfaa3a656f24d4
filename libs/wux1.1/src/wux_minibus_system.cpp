// The bus mixer until the mixing layer lands: no instance exists, so bus effects and generators
// are refused. The output driver's own file replaces this one.

#include "libs/wux1.1/src/wux_minibus_system.h"

namespace wux {

int DSP::Setup(float sampleRate, int channels, int flag) {
  sampleRate_ = sampleRate;
  return channels == 2 && flag == 0 ? 1 : 0;
}

MiniBusManager* MiniBusManager::GetInstance() { return nullptr; }
void MiniBusManager::AttachDataGeneratorToBus(int, DataGenerator*) {}
void MiniBusManager::DetachDataGenerator(DataGenerator*) {}
int MiniBusManager::SetBusDSP(const char*, DSP*) { return 0; }

}  // namespace wux
