// Does nothing and declares no category, so it can join first.cpp's batch.
void keptThird() {}
