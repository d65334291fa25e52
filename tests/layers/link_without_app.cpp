// Linked with every object of the layers below app/ and without app/ itself:
// the build fails here when one of them needs something only app/ defines.
int main() { return 0; }
