-- Defines no main(): the engine start-up must stop after the window opened.
function perframe()
end
