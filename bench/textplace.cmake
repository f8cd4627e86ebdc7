# Paragraph placement: onTextArea of a 50-line Persian paragraph, measured, in strips, cached.
velandra_bench(textplace_bench SOURCES textplace_bench.cpp DEPS velandra_app)
