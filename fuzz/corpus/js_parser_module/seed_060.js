throw
new Error();