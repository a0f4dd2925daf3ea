#include "app/run.h"

int main() { return sembrani::app::run(); }
