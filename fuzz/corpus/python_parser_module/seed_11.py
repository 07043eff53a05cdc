class C: pass
class D(): x = 1; y = 2;
def g(): return 1
