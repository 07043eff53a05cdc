
    const t = `a ${ f() } b`;
    x = a / b; y = "s";
