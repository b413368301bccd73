# `cmake --graphviz=deps.dot build` draws the static libraries and what each links, nothing else.
set(GRAPHVIZ_EXECUTABLES FALSE)
set(GRAPHVIZ_EXTERNAL_LIBS FALSE)
set(GRAPHVIZ_GENERATE_PER_TARGET FALSE)
set(GRAPHVIZ_GENERATE_DEPENDERS FALSE)
set(GRAPHVIZ_IGNORE_TARGETS "zup_test_.*;zup_host_core;zup_host_app;.*_autogen.*")
