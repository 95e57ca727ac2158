#include "input/f_IMEAutoSet.h"

// Placeholder until the switch is built: it does nothing.
TIMEAutoSet::TIMEAutoSet(QWidget* window) : QObject(window), window_(window) {}
TIMEAutoSet::~TIMEAutoSet() = default;
void TIMEAutoSet::Start() {}
