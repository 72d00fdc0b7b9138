# The pages a kit user reads, installed with the kit: the host contract and
# the kit's own page (what the sysroot holds and how to build against it).
install(FILES ${PROJECT_SOURCE_DIR}/docs/host-contract.md ${PROJECT_SOURCE_DIR}/docs/kit.md
        DESTINATION share/doc/tavrik)
