// Process entry; the GTK backend wires itself in here.
int main() { return 0; }
