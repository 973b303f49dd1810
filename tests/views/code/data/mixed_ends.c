a
b

c