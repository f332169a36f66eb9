// ics-bench-empty: a process that does nothing and exits 0, the floor of starting any program under Wine.
int main() {
    return 0;
}
