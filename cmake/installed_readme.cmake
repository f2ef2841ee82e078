# Run by cmake --install: the README with its links to docs/ made to lead to the
# documents installed beside it (docs/guide.md becomes guide.md).
file(READ "${KESTRAL_SOURCE_DIR}/README.md" readme)
string(REPLACE "](docs/" "](" readme "${readme}")
file(WRITE "${KESTRAL_BINARY_DIR}/README.md" "${readme}")
