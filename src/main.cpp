// ics-repair: makes Internet Connection Sharing keep its connection across reboots, then restarts it.
// Arguments are ignored; the tool reads no input at all.
#include "RepairRun.h"

int main() {
    RunRepair();
}
