/* exit_at_once: the cheapest whole process there is, for comparing a small
 * converter run with (linked statically). */
int main(void) { return 0; }
