// A program that only carries the executable resources, for the resource test to read.
int main() {
    return 0;
}
