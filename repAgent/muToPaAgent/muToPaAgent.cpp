// muToPaAgent: the archive-to-archive direction has no chain yet; the program ends at
// once, successfully, without reading anything.
int main() { return 0; }
