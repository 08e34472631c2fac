// STUB (Layers I and II).
#include "layer12/layer12_tables.h"
namespace taramil {
float ScaleMultipliers[27][64];
void BuildLayer12Tables() {}
void SelectLayer2Table(FrameHeader &h) { h.sbLimit = 30; }
}  // namespace taramil
