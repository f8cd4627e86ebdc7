# Text layout: 100 shaped Persian lines into text fields (Nazli, as the app's fields use).
velandra_bench(text_bench SOURCES text_bench.cpp DEPS platform_text)
