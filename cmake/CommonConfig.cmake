# Settings every target of the project shares: link tovaro_common to get them.
add_library(tovaro_common INTERFACE)
target_compile_options(tovaro_common INTERFACE -Wall -Wextra -Wpedantic
    -Wshadow -Wold-style-cast -Wnon-virtual-dtor -Woverloaded-virtual -Wcast-qual)
target_compile_definitions(tovaro_common INTERFACE
    QT_NO_CAST_TO_ASCII
    QT_NO_CONTEXTLESS_CONNECT
    QT_NO_KEYWORDS
    QT_STRICT_ITERATORS
    QT_USE_QSTRINGBUILDER)
if(TOVARO_WERROR)
    target_compile_options(tovaro_common INTERFACE -Werror)
endif()
if(TOVARO_SANITIZE)
    target_compile_options(tovaro_common INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    target_link_options(tovaro_common INTERFACE -fsanitize=address,undefined)
endif()
